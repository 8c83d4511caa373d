#pragma once

#include <cstddef>
#include <cstdint>

namespace dbtest {

// Runs the lifetime calls scripts can make, one byte an operation and the
// next its argument, over two small skeletons ("a", "b": a child armature in
// a slot, image displays, a looping animation) and their atlases: parse,
// build and add to the clock, dispose, give back a record or an armature,
// clear and limit the pools, clear the factory or remove one data, replace a
// skin, animation or slot display with the other skeleton's, destroy and
// renew the runtime object, advance, and the engine's clean-up. Objects go
// out of reach as scripts lose them: when returned or deleted. Aborts when a
// clean-up leaves an object alive; a read of freed memory is the sanitizer's.
void driveLifetimes(const uint8_t* ops, std::size_t size);

} // namespace dbtest
