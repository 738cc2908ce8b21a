// Random kills of a piece of work run in a child, for the tests that show a
// killed operation leaves its data whole. The moments come from a seed that
// the loop prints (KIVO_KILL_SEED sets it, to replay a failure's draws), and
// the loop goes on until its kills have landed inside the work (KIVO_KILLS
// sets how many; make soak runs more): a kill that comes after the work
// ended proves nothing and is drawn again, within a shorter window.
#pragma once

#include <chrono>
#include <functional>
#include <random>
#include <sys/types.h>

namespace kivo::test {

class KillLoop {
public:
    // window: how long the whole work took here, uncontended.
    KillLoop(const char* what, unsigned defaultSeed, int defaultKills, std::chrono::microseconds window);
    ~KillLoop();
    KillLoop(const KillLoop&) = delete;
    KillLoop& operator=(const KillLoop&) = delete;

    // More kills to make: fewer have landed inside than asked, and the
    // draws are not spent (four a kill).
    bool More() const;
    // A moment within the window.
    std::chrono::microseconds Moment();
    // Counts a draw, and narrows the window when the work ended before it.
    void Count(bool inside);

    struct Result {
        bool inside;  // killed after the work began and before it ended
        int status;   // as waitpid gives it
    };
    // Runs work in a child, kills it a Moment after the work begins, reaps
    // it and what it left running (ReapOrphans) and counts the draw.
    Result KillWithin(const std::function<int()>& work);

    // Waits until the programs that killed children left running on their
    // own have ended: they are adopted (PR_SET_CHILD_SUBREAPER) and reaped,
    // or where that is refused (qemu-user), waited for by their mount
    // namespace, which is this test program's own device root.
    void ReapOrphans();

    // Fails the test unless every kill asked for landed inside the work.
    void ExpectAllLanded() const;

    int kills() const { return kills_; }
    int landed() const { return landed_; }
    int draws() const { return draws_; }
    unsigned seed() const { return seed_; }

private:
    const char* what_;
    unsigned seed_;
    int kills_;
    int landed_ = 0, draws_ = 0;
    long long windowUs_;
    std::mt19937 rng_;
    bool adopting_;
};

}  // namespace kivo::test
