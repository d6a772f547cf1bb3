// What the module's files share: its exceptions and buffer views.
#include "module.h"

#include "stream/input/stream_error.h"

namespace tessivox::python {

Errors& ModuleErrors() {
    static Errors errors;
    return errors;
}

void RaiseStreamError(const std::exception& e, bool input) {
    const std::string message = e.what();
    const Errors& errors = ModuleErrors();
    py::object type = errors.output;
    if (input) {
        if (message.find("holds no DV frame") != std::string::npos) {
            type = errors.notDv;
        } else if (message.find("cannot merge") != std::string::npos ||
                   message.find("share no tape frame") != std::string::npos) {
            type = errors.merge;
        } else {
            type = errors.unreadable;
        }
    }
    PyErr_SetString(type.ptr(), message.c_str());
    throw py::error_already_set();
}

BufferView::BufferView(py::handle object, bool writable, const char* what) {
    if (!PyObject_CheckBuffer(object.ptr())) {
        throw py::type_error(std::string(what) + " must support the buffer protocol (bytes, bytearray, memoryview, " +
                             "numpy array), not " + std::string(py::str(py::type::of(object).attr("__name__"))));
    }
    const int flags = writable ? (PyBUF_SIMPLE | PyBUF_WRITABLE) : PyBUF_SIMPLE;
    if (PyObject_GetBuffer(object.ptr(), &view_, flags) != 0) {
        PyErr_Clear();
        if (writable) {
            throw py::value_error(std::string(what) + " must be writable and contiguous (a bytearray, a memoryview " +
                                  "of one, or a uint8 array); this one is read-only or not contiguous");
        }
        throw py::value_error(std::string(what) + " must be a contiguous buffer of bytes");
    }
}

}  // namespace tessivox::python
