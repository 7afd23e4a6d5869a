#pragma once

#include <string>

namespace quillmere {

// A random version-4 UUID in its 36-character lower-case form, from the
// kernel's random source.
std::string NewUuid();

}  // namespace quillmere
