// Stored forms of test passwords, made with the device's own scrambler, and
// a password whose every form must stay out of the log.
#pragma once

#include <string>
#include <vector>

namespace kivo::test {

// The old raw form: the password's bytes scrambled.
std::string RawForm(const std::string& pass);
// The Base64 stored form (the old one in Base64, and the current one).
std::string StoredForm(const std::string& pass);
// The password a stored form gives back; "<undecodable>" when none.
std::string PlainOf(const std::string& stored);
// The Base64 text of any bytes.
std::string Base64(const std::string& bytes);
// A padded stored form with one bit of its last group changed that the
// decoder drops: the same password, a text the encoder does not write.
std::string NonCanonical(std::string stored);

// The first password "<prefix>N" (N = 0, 1, ...) whose raw form passes `ok`.
std::string FindPassword(const std::string& prefix, bool (*ok)(const std::string& raw));
// A raw form a key=value line can carry: no line end, NUL, quote or blank at its ends.
bool LineSafe(const std::string& raw);

// A password whose raw form holds a NUL at a position that is a multiple of
// three (where an encoder stopping at NUL groups would cut it).
std::string PasswordWithNul();

// The canary password (its raw form is line safe) and each of its forms,
// for StepCase::unlogged.
const std::string& Canary();
std::vector<std::string> CanaryForms();

}  // namespace kivo::test
