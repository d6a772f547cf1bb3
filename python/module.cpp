// The `tessivox` extension module: exceptions, then the frame calls and tapes.
#include "module.h"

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
