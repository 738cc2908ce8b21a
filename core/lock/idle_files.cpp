#include <array>
#include <cstdio>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/this_pid.h"

namespace kivo::core::lock {
namespace {

struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
};

struct Idle {
    std::array<FILE*, KVLIB_LOCK_TABLE_SIZE> files{};
    // Of each entry's open file, so that a descriptor a program closed and
    // got again for another file is told apart from ours.
    std::array<Identity, KVLIB_LOCK_TABLE_SIZE> opened{};
    pid_t pid = 0;
};
Idle g_idle;

size_t IndexOf(const KVLIBFILELOCK* e)
{
    return static_cast<size_t>(e - Table());
}

enum class State { kInPlace, kGone, kNotOurs };

// kInPlace: still root's own 0600 lock file with a name, the one its name
// opens, as only root's lock calls make, replace or remove files in the
// folder. kNotOurs: the descriptor is another file's now, not to be closed.
State StateOf(FILE* fp, const Identity& id)
{
    struct stat st;
    if (::fstat(fileno(fp), &st) != 0 || st.st_dev != id.dev || st.st_ino != id.ino)
        return State::kNotOurs;
    return S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & 077) == 0 && st.st_nlink > 0 ? State::kInPlace
                                                                                               : State::kGone;
}

// Streams whose descriptor became another file's: never closed, kept only
// so that their memory is not lost from sight.
std::vector<FILE*>* g_abandoned = new std::vector<FILE*>;

// Closes an idle file unless its descriptor is another's now.
void Drop(FILE* fp, State s)
{
    if (s != State::kNotOurs)
        std::fclose(fp);
    else
        g_abandoned->push_back(fp);
}

}  // namespace

void NoteOpened(const KVLIBFILELOCK* e, FILE* fp)
{
    struct stat st;
    g_idle.opened[IndexOf(e)] = ::fstat(fileno(fp), &st) == 0 ? Identity{st.st_dev, st.st_ino} : Identity{};
}

FILE* TakeIdle(const KVLIBFILELOCK* e)
{
    const size_t i = IndexOf(e);
    FILE* fp = g_idle.files[i];
    g_idle.files[i] = nullptr;
    if (!fp)
        return nullptr;
    const State s = StateOf(fp, g_idle.opened[i]);
    if (s == State::kInPlace && g_idle.pid == kivo::ThisPid())
        return fp;
    Drop(fp, s);
    return nullptr;
}

bool IdleCovers(unsigned bits)
{
    if (g_idle.pid != kivo::ThisPid())
        return false;
    for (KVLIBFILELOCK* e = Table(); e->bit; ++e)
        if ((e->bit & bits) && !e->fp && !g_idle.files[IndexOf(e)])
            return false;
    return true;
}

void KeepIdle(const KVLIBFILELOCK* e, FILE* fp)
{
    const pid_t pid = kivo::ThisPid();
    if (g_idle.pid != pid) {
        DropIdle();  // a parent's copies
        g_idle.pid = pid;
    }
    FILE*& slot = g_idle.files[IndexOf(e)];
    if (slot)
        std::fclose(fp);
    else
        slot = fp;
}

void DropIdle()
{
    for (size_t i = 0; i < g_idle.files.size(); ++i) {
        if (g_idle.files[i])
            Drop(g_idle.files[i], StateOf(g_idle.files[i], g_idle.opened[i]));
        g_idle.files[i] = nullptr;
    }
}

}  // namespace kivo::core::lock
