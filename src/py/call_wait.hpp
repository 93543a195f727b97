// The interpreter's part in a waiting remote call.
#pragma once

#include "py/python.hpp"

namespace halvex::py {

// Lets remote calls release the interpreter lock while they wait, and makes
// the child of a fork drop the parent's link; 0, or -1 with an exception set.
int install_call_hooks(PyObject* module);

}  // namespace halvex::py
