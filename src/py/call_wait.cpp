// The interpreter's side of a waiting remote call: the interpreter lock is
// let go while the call writes and waits, signal handlers run between slices
// of the wait, and the child of a fork forgets the parent's link.
#include "py/call_wait.hpp"

#if defined(__SANITIZE_ADDRESS__) && defined(__GLIBCXX__)
#include <cxxabi.h>
#include <sanitizer/asan_interface.h>
#endif

#include "core/call_wait.hpp"
#include "core/link.hpp"

namespace halvex::py {

namespace {

// The lock is let go only inside remote_call, after every argument has been
// converted into the call's own request record: no Python object, and no
// record object's storage, is borrowed across the wait, so other threads may
// change or free them meanwhile. The result is built after the lock is back.
void* release_interpreter() noexcept {
    // A thread without the lock (none calls today) has nothing to let go.
    if (!PyGILState_Check()) return nullptr;
    return PyEval_SaveThread();
}

// While the interpreter is ending, every thread but the one ending it is ended
// here, inside PyEval_RestoreThread, by a forced unwind that must reach the
// thread's start: hence not noexcept. What unwinds holds no lock of ours and
// no Python object (the wait holds neither). The lock is taken back between
// slices of the wait, so the call's frame may still be in line or part-way
// out: it is the writer's by then, which finishes it (or refuses it when the
// link ends) without this thread, and the call's entry stays registered until
// its reply, the end of the link or the end of the process completes it.
#if defined(__SANITIZE_ADDRESS__) && defined(__GLIBCXX__)
// Under AddressSanitizer the forced unwind needs what a C++ throw gets from
// the sanitizer before it starts: the frames it is about to leave unmarked.
// Otherwise their marks outlive them, and the sanitizer's own code later
// finds its locals in marked memory while the thread ends.
__attribute__((no_sanitize("null"))) void take_interpreter(void* state) {
    if (state == nullptr) return;
    try {
        PyEval_RestoreThread(static_cast<PyThreadState*>(state));
    } catch (const abi::__forced_unwind&) {
        __asan_handle_no_return();
        throw;
    }
}
#else
void take_interpreter(void* state) {
    if (state != nullptr) PyEval_RestoreThread(static_cast<PyThreadState*>(state));
}
#endif

// Runs the handlers of signals that arrived meanwhile (only the main thread
// runs them). One that raised, KeyboardInterrupt for Ctrl-C, gives the call
// up with its exception.
bool signal_handler_raised() noexcept {
    if (!PyGILState_Check()) return false;
    return PyErr_CheckSignals() < 0;
}

constexpr CallWaitHooks INTERPRETER_WAIT{release_interpreter, take_interpreter, signal_handler_raised};

PyObject* after_fork_in_child(PyObject*, PyObject*) noexcept {
    forget_link_after_fork();
    Py_RETURN_NONE;
}

PyMethodDef AFTER_FORK_DEF = {"_forget_link_after_fork", after_fork_in_child, METH_NOARGS, nullptr};

// os.register_at_fork(after_in_child=...), where the platform forks.
int register_fork_hook(PyObject* module) {
    PyObject* os = PyImport_ImportModule("os");
    if (os == nullptr) return -1;
    PyObject* register_at_fork = nullptr;
    int rc = PyObject_GetOptionalAttrString(os, "register_at_fork", &register_at_fork);
    Py_DECREF(os);
    if (rc <= 0) return rc;
    rc = -1;
    PyObject* hook = PyCFunction_NewEx(&AFTER_FORK_DEF, module, nullptr);
    PyObject* args = PyTuple_New(0);
    PyObject* kwargs = hook != nullptr ? Py_BuildValue("{sO}", "after_in_child", hook) : nullptr;
    if (args != nullptr && kwargs != nullptr) {
        PyObject* done = PyObject_Call(register_at_fork, args, kwargs);
        if (done != nullptr) rc = 0;
        Py_XDECREF(done);
    }
    Py_XDECREF(kwargs);
    Py_XDECREF(args);
    Py_XDECREF(hook);
    Py_DECREF(register_at_fork);
    return rc;
}

}  // namespace

int install_call_hooks(PyObject* module) {
    if (register_fork_hook(module) < 0) return -1;
    set_call_wait_hooks(&INTERPRETER_WAIT);
    return 0;
}

}  // namespace halvex::py
