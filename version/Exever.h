#pragma once
// The file version of a module, from the fixed file information of its version
// resource (resource 1 of type RT_VERSION). Neither function lets a failure out.

#include <QString>

#include <cstdint>

// The two halves of the file version. The four numbers are computed from them
// rather than overlaid in a union: reading the inactive member of a union is not
// defined in C++. verW1 is the major version, verW2 the minor, verW3 the release,
// verW4 the build.
struct TExeVersion {
    std::uint32_t verMS; // dwFileVersionMS: major in the high word, minor in the low word
    std::uint32_t verLS; // dwFileVersionLS: release in the high word, build in the low word

    std::uint16_t verW1() const { return static_cast<std::uint16_t>(verMS >> 16); }
    std::uint16_t verW2() const { return static_cast<std::uint16_t>(verMS & 0xFFFF); }
    std::uint16_t verW3() const { return static_cast<std::uint16_t>(verLS >> 16); }
    std::uint16_t verW4() const { return static_cast<std::uint16_t>(verLS & 0xFFFF); }
};

// Instance 0 is the program's own module. Result is written only when the version
// block was read; on every failure it is left as the caller handed it over.
void GetExeVersion(std::uint32_t Instance, TExeVersion& Result) noexcept;

// "1.2.3.4", followed by a space and the flag words ("1.2.3.4 debug,patched") when
// any is set; "<no version info available>" for a module without a version
// resource; the empty text on any other failure.
QString GetExeVersionDescription(std::uint32_t Instance) noexcept;
