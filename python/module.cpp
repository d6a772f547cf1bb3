// The `tessivox` extension module: exceptions, then the frame calls and tapes.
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
        type = message.find("holds no DV frame") != std::string::npos ? errors.notDv : errors.unreadable;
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

PYBIND11_MODULE(_tessivox, m) {
    namespace py = pybind11;
    using tessivox::python::ModuleErrors;
    py::options options;
    options.disable_function_signatures();  // each docstring opens with its own
    m.doc() = "Audio of 25 Mbit/s DV frames and tapes as numpy arrays.";
    auto& e = ModuleErrors();
    e.base = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
        "tessivox.Error", "Base class of every error tessivox raises for its input or output.", PyExc_RuntimeError,
        nullptr));
    m.attr("Error") = e.base;
    auto sub = [&m, &e](const char* name, const char* doc) {
        py::object type = py::reinterpret_steal<py::object>(
            PyErr_NewExceptionWithDoc((std::string("tessivox.") + name).c_str(), doc, e.base.ptr(), nullptr));
        m.attr(name) = type;
        return type;
    };
    e.frame = sub("FrameError", "A frame call returned a status other than success; `status` holds it.");
    e.notDv = sub("NotDVError", "The input holds no DV frame.");
    e.unreadable = sub("UnreadableError", "The input cannot be opened or read.");
    e.output = sub("OutputError", "An output cannot be written.");
    e.merge = sub("MergeError", "The captures cannot be merged (other systems, or no tape frame in common).");
    tessivox::python::BindFrames(m);
    tessivox::python::BindTapes(m);
}
