// Counts heap allocations while a scope asks for it, to prove that audio code allocates nothing.
//
// Linking this file into a test binary replaces the global operator new and delete of the whole
// binary with pass-throughs to malloc and free (glibc no longer offers malloc hooks; every
// allocation of C++ code goes through operator new). They only count while an AllocationCount
// is alive.
#pragma once

class AllocationCount {
  public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    // Allocations since this object was made.
    long count() const;
};
