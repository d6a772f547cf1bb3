// What the module's files share: the exception classes and the buffer views.
#pragma once

#include <Python.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessivox::python {

namespace py = pybind11;

// tessivox.Error and its subclasses, made once when the module loads.
struct Errors {
    py::object base, frame, notDv, unreadable, output, merge;
};
Errors& ModuleErrors();

// Raises the tessivox.Error subclass a stream-layer failure belongs to.
[[noreturn]] void RaiseStreamError(const std::exception& e, bool input);

// Bytes of any object with the buffer protocol, contiguous, held without a copy
// for the life of the view. Raises TypeError for an object without one, and
// ValueError for a read-only one when `writable`.
class BufferView {
public:
    BufferView(py::handle object, bool writable, const char* what);
    ~BufferView() { PyBuffer_Release(&view_); }
    BufferView(const BufferView&) = delete;
    BufferView& operator=(const BufferView&) = delete;
    uint8_t* data() const { return static_cast<uint8_t*>(view_.buf); }
    size_t size() const { return static_cast<size_t>(view_.len); }

private:
    Py_buffer view_{};
};

void BindFrames(py::module_& m);
void BindTapes(py::module_& m);

}  // namespace tessivox::python
