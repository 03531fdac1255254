// Counts the locks a thread takes while a scope asks for it, to prove that audio code takes none.
//
// Linking this file into a test binary puts counting wrappers in front of the POSIX calls that
// every lock of the C++ library and of SDL ends in (mutexes, read-write locks, spin locks,
// semaphores); each passes on to the C library's own. They count only on the thread that made
// the LockCount, so other threads locking meanwhile do not spoil the figure. The sanitizers'
// runtimes (thread, address) own those calls themselves: in their builds nothing is counted and
// available() is false; the plain build counts.
#pragma once

class LockCount {
  public:
    LockCount();
    ~LockCount();
    LockCount(const LockCount&) = delete;
    LockCount& operator=(const LockCount&) = delete;

    // Locks this thread took since this object was made.
    long count() const;
    // Whether this build counts at all.
    static bool available();

  private:
    long start_ = 0;
};
