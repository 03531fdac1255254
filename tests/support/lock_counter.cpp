#include "support/lock_counter.h"

// The sanitizers' runtimes put their own wrappers in front of the lock calls; a second one ahead
// of theirs would hide locks from ThreadSanitizer, so those builds leave the calls alone.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define ZANTO_LOCKS_UNCOUNTED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define ZANTO_LOCKS_UNCOUNTED 1
#endif
#endif

#ifndef ZANTO_LOCKS_UNCOUNTED

#include <atomic>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

namespace {

thread_local int counting = 0;
thread_local long taken = 0;

void noteLock() {
    if (counting > 0) ++taken;
}

// The C library's own function of that name, looked up on first use: a lock call can come
// before main(), and from any thread.
template <class Function> Function next(std::atomic<Function>& cached, const char* name) {
    Function found = cached.load(std::memory_order_relaxed);
    if (!found) {
        found = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        cached.store(found, std::memory_order_relaxed);
    }
    return found;
}

using MutexCall = int (*)(pthread_mutex_t*);
using TimedMutexCall = int (*)(pthread_mutex_t*, const timespec*);
using RwlockCall = int (*)(pthread_rwlock_t*);
using SpinCall = int (*)(pthread_spinlock_t*);
using SemaphoreCall = int (*)(sem_t*);

std::atomic<MutexCall> realMutexLock{nullptr};
std::atomic<MutexCall> realMutexTrylock{nullptr};
std::atomic<TimedMutexCall> realMutexTimedlock{nullptr};
std::atomic<RwlockCall> realReadLock{nullptr};
std::atomic<RwlockCall> realWriteLock{nullptr};
std::atomic<SpinCall> realSpinLock{nullptr};
std::atomic<SemaphoreCall> realSemaphoreWait{nullptr};

} // namespace

extern "C" {

int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
    noteLock();
    return next(realMutexLock, "pthread_mutex_lock")(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept {
    noteLock();
    return next(realMutexTrylock, "pthread_mutex_trylock")(mutex);
}

int pthread_mutex_timedlock(pthread_mutex_t* mutex, const timespec* until) noexcept {
    noteLock();
    return next(realMutexTimedlock, "pthread_mutex_timedlock")(mutex, until);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept {
    noteLock();
    return next(realReadLock, "pthread_rwlock_rdlock")(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept {
    noteLock();
    return next(realWriteLock, "pthread_rwlock_wrlock")(lock);
}

int pthread_spin_lock(pthread_spinlock_t* lock) noexcept {
    noteLock();
    return next(realSpinLock, "pthread_spin_lock")(lock);
}

int sem_wait(sem_t* semaphore) {
    noteLock();
    return next(realSemaphoreWait, "sem_wait")(semaphore);
}

} // extern "C"

LockCount::LockCount() : start_(taken) { ++counting; }
LockCount::~LockCount() { --counting; }
long LockCount::count() const { return taken - start_; }
bool LockCount::available() { return true; }

#else

LockCount::LockCount() = default;
LockCount::~LockCount() = default;
long LockCount::count() const { return 0; }
bool LockCount::available() { return false; }

#endif
