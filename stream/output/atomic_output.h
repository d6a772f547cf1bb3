// Outputs that appear whole or not at all: data goes to a temporary file beside
// the final path and is renamed over it on Commit. An output never replaces one
// of the run's inputs, a directory or a read-only file, and a failed or
// interrupted run leaves the final path as it found it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessivox::stream {

// Installs SIGINT, SIGTERM, SIGHUP and SIGBUS handlers that remove every
// temporary file still open and then end the process by the same signal. SIGBUS
// is what reading a mapped input past its end raises when the file is cut
// during the run. SIGPIPE is ignored: a reader that goes away makes a write fail
// with EPIPE, an output error like any other. Every AtomicOutput
// installs them; safe to call again.
void InstallInterruptCleanup();

// Whether `path` is written in place: "-" (standard output), or an existing
// character device or FIFO.
bool IsInPlaceOutput(const std::string& path);

// How messages name an output: "standard output" for "-", else the path.
std::string OutputName(const std::string& path);

// Throws the StreamError(Output) that an AtomicOutput for `path` would throw for
// the path itself, without making anything: lets a run refuse before it reads.
void CheckOutputPath(const std::string& path, const std::vector<std::string>& inputs);

// An existing character device or FIFO named as the output (and "-", standard
// output) is written in place: there is no file to rename and none to remove.
// Every write, the fsync and the rename are checked; a failure throws
// StreamError(Output) naming the output and the error, and the destructor of an
// output not committed removes its temporary file. Making one also removes
// the temporary files of the same output left by runs whose process is gone.
// Text outputs go through TextOutput (text_output.h), which writes through one.
class AtomicOutput {
public:
    // Throws StreamError(Output) when the path names one of `inputs` (the same
    // file through a symlink or a hard link too), a directory, a read-only file,
    // a dangling symlink, or when no temporary file can be made beside it.
    AtomicOutput(const std::string& path, const std::vector<std::string>& inputs);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // Throws StreamError(Output) on a write error (a full disk).
    void Write(const void* data, size_t size);
    // Positioned write and seek for writers that rewrite a header; only where
    // Seekable().
    void WriteAt(const void* data, size_t size, int64_t offset);
    bool Seekable() const { return seekable_; }
    int Fd() const { return fd_; }
    // Flushes the temporary file to disk (fsync) and closes it, every step
    // checked; nothing more can be written. A run with several outputs seals
    // them all before it renames any, so a failure leaves none of them.
    void Seal();
    // Seals and renames the temporary file to the final path.
    void Commit();
    // Asks Seal for the file's MD5 and SHA-256, read back once it is complete
    // (a header rewritten at the end leaves no other way); none for an output
    // written in place.
    void DigestAtSeal() { digest_ = true; }
    const std::string& Md5() const { return md5_; }
    const std::string& Sha256() const { return sha256_; }
    // The same to another final path, known only at the end (a run whose output
    // name depends on what it found), checked as the constructor checks its path.
    void Commit(const std::string& path);

    const std::string& Path() const { return path_; }
    // The output as messages name it.
    std::string Name() const { return OutputName(path_); }
    // The file being written (the temporary name, or the path written in place).
    const std::string& WorkingPath() const { return temp_.empty() ? target_ : temp_; }
    [[noreturn]] void Fail(const std::string& what, int error) const;

private:
    friend void CheckOutputPath(const std::string& path, const std::vector<std::string>& inputs);
    struct Target {
        std::string path;      // the file a rename replaces (symlinks resolved)
        bool inPlace = false;  // a character device or FIFO, written as it is
        int mode = -1;         // permissions of the file it replaces
    };
    static Target Resolve(const std::string& path, const std::vector<std::string>& inputs);
    static void RemoveStaleTemporaries(const std::string& dir, const std::string& name);
    void StartWriteback();
    void SetMode(int mode);
    static constexpr int64_t WritebackBytes = 8 << 20;

    std::vector<std::string> inputs_;
    std::string path_;    // as given
    std::string target_;  // the file the rename replaces (symlinks resolved)
    std::string temp_;    // empty when written in place
    int fd_ = -1;
    int slot_ = -1;
    bool seekable_ = false;
    bool committed_ = false;
    bool sealed_ = false;
    int64_t unsynced_ = 0;
    bool writeback_ = true;  // fd_ is the temporary file
    bool digest_ = false;
    std::string md5_, sha256_;
    std::unique_ptr<class BackgroundSync> sync_;
};

// --no-clobber: throws StreamError(Output) when `path` names anything that
// exists (a dangling symlink too) other than a character device or FIFO, which
// are written in place. "-" and "" pass.
void RefuseExisting(const std::string& path);

// Whether two paths name the same file ("-" is standard input).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace tessivox::stream
