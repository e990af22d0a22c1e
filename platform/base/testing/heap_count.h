#pragma once

// Counts the program's heap allocations (operator new), for tests that show
// a hot path allocates nothing. Linking heap_count replaces operator new.
namespace testing_support {

long HeapAllocations();

}  // namespace testing_support
