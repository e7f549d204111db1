// Deliberately empty: a target needs a source of its own to carry a precompiled header, and the
// test programs reuse the one built with this file (tests/support/CMakeLists.txt).
