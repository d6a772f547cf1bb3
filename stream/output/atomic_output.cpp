#include "stream/output/atomic_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "stream/output/background_sync.h"
#include "stream/input/digest.h"
#include "stream/input/stream_error.h"

namespace tessivox::stream {
namespace {

// Temporary files still open, for the signal handler: a slot holds a path
// allocated before the file is created and freed only after it is gone.
constexpr int Slots = 1024;
std::atomic<char*> pending[Slots];

int Register(const std::string& path) {
    char* copy = strdup(path.c_str());
    for (int i = 0; i < Slots; ++i) {
        char* expected = nullptr;
        if (pending[i].compare_exchange_strong(expected, copy)) return i;
    }
    std::free(copy);
    return -1;
}

void Unregister(int slot) {
    if (slot >= 0) std::free(pending[slot].exchange(nullptr));
}

void RemovePending(int sig) {
    if (sig == SIGBUS) {
        // A mapped input read past its end: the file shrank during the run.
        static const char message[] = "tessivox: bus error: the input shrank while it was read; unfinished outputs removed\n";
        const ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
        (void)ignored;
    }
    for (auto& slot : pending) {
        if (char* path = slot.load()) unlink(path);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

bool StatOf(const std::string& path, struct stat* st) {
    if (path == "-") return fstat(STDIN_FILENO, st) == 0;
    return stat(path.c_str(), st) == 0;
}

std::string Dir(const std::string& path) {
    const auto parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

[[noreturn]] void Refuse(const std::string& what, int error) {
    throw StreamError(ErrorKind::Output, what + (error ? std::string(": ") + std::strerror(error) : std::string()));
}

}  // namespace

void InstallInterruptCleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_handler = RemovePending;
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGBUS}) sigaction(sig, &sa, nullptr);
        signal(SIGPIPE, SIG_IGN);
    });
}

bool IsInPlaceOutput(const std::string& path) {
    if (path == "-") return true;
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
}

std::string OutputName(const std::string& path) { return path == "-" ? "standard output" : path; }

// Only ".NAME.tessivox-PID-N.part" for this NAME, whose PID no process has.
void AtomicOutput::RemoveStaleTemporaries(const std::string& dir, const std::string& name) {
    const std::string prefix = "." + name + ".tessivox-", suffix = ".part";
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    auto digits = [](const std::string& s, size_t from, size_t to) {
        if (from >= to || to - from > 18) return false;
        for (size_t i = from; i < to; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
        }
        return true;
    };
    while (const dirent* e = readdir(d)) {
        const std::string entry = e->d_name;
        if (entry.size() <= prefix.size() + suffix.size() || entry.compare(0, prefix.size(), prefix) != 0 ||
            entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const size_t from = prefix.size(), to = entry.size() - suffix.size();
        const size_t dash = entry.find('-', from);
        if (dash == std::string::npos || dash >= to || !digits(entry, from, dash) || !digits(entry, dash + 1, to)) {
            continue;
        }
        const long long pid = std::stoll(entry.substr(from, dash - from));
        if (pid <= 0 || pid > INT32_MAX || pid == getpid()) continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = dir + "/" + entry;
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
    }
    closedir(d);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return StatOf(a, &sa) && StatOf(b, &sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void AtomicOutput::Fail(const std::string& what, int error) const { Refuse(what, error); }

AtomicOutput::Target AtomicOutput::Resolve(const std::string& path, const std::vector<std::string>& inputs) {
    struct stat out {};
    const bool exists = path == "-" ? fstat(STDOUT_FILENO, &out) == 0 : stat(path.c_str(), &out) == 0;
    if (!exists && path != "-") {
        const int error = errno;
        struct stat link {};
        if (lstat(path.c_str(), &link) == 0) Refuse(path + " is a symbolic link to nothing", 0);
        if (error != ENOENT) Refuse("cannot write " + path, error);
    }
    if (exists) {
        for (const auto& input : inputs) {
            struct stat in {};
            if (StatOf(input, &in) && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
                Refuse("will not write over the input: " + path + (input == path ? "" : " is " + input), 0);
            }
        }
    }
    if (path == "-") return {"standard output", true};
    if (!exists) return {path, false};
    if (S_ISDIR(out.st_mode)) Refuse(path + " is a directory", 0);
    if (S_ISCHR(out.st_mode) || S_ISFIFO(out.st_mode)) return {path, true};
    if (!S_ISREG(out.st_mode)) Refuse(path + " is not a regular file", 0);
    // Mode bits rather than access(): root may write anything.
    if ((out.st_mode & 0222) == 0) Refuse(path + " is read-only", 0);
    std::error_code ec;
    const std::string resolved = std::filesystem::canonical(path, ec).string();
    if (ec) Refuse("cannot resolve " + path, ec.value());
    return {resolved, false, static_cast<int>(out.st_mode & 07777)};
}

void CheckOutputPath(const std::string& path, const std::vector<std::string>& inputs) {
    const AtomicOutput::Target target = AtomicOutput::Resolve(path, inputs);
    if (target.inPlace) return;
    const std::string dir = Dir(target.path);
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(dir.c_str(), W_OK) != 0) {
        Refuse("cannot create a file in " + dir + " for " + path, errno ? errno : ENOTDIR);
    }
}

AtomicOutput::AtomicOutput(const std::string& path, const std::vector<std::string>& inputs)
    : inputs_(inputs), path_(path) {
    InstallInterruptCleanup();
    const Target target = Resolve(path, inputs);
    target_ = target.path;
    if (path == "-") {
        fd_ = STDOUT_FILENO;
        struct stat out {};
        seekable_ = fstat(fd_, &out) == 0 && S_ISREG(out.st_mode) && lseek(fd_, 0, SEEK_CUR) == 0;
        return;
    }
    if (target.inPlace) {
        fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) Fail("cannot write " + path, errno);
        return;
    }
    const std::string dir = Dir(target_);
    const std::string name = std::filesystem::path(target_).filename().string();
    RemoveStaleTemporaries(dir, name);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = dir + "/." + name + ".tessivox-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".part";
        slot_ = Register(temp_);
        fd_ = open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            const int error = errno;
            Unregister(slot_);
            slot_ = -1;
            if (error != EEXIST) {
                temp_.clear();
                Fail("cannot create a file in " + dir + " for " + path, error);
            }
        }
    }
    if (fd_ < 0) {
        temp_.clear();
        Fail("cannot create a temporary file in " + dir, EEXIST);
    }
    // A replaced file keeps its permissions.
    SetMode(target.mode);
    seekable_ = true;
}

AtomicOutput::~AtomicOutput() {
    sync_.reset();
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) close(fd_);
    if (!temp_.empty() && !committed_) unlink(temp_.c_str());
    Unregister(slot_);
}

void AtomicOutput::Write(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("cannot write " + Name(), n < 0 ? errno : ENOSPC);
        p += n;
        size -= static_cast<size_t>(n);
        unsynced_ += n;
    }
    StartWriteback();
}

// Starts the disk writes of a temporary file as it grows, so the fsync of
// Commit finds little left to wait for.
void AtomicOutput::StartWriteback() {
    if (temp_.empty() || !writeback_ || unsynced_ < WritebackBytes) return;
    if (!sync_) sync_ = std::make_unique<BackgroundSync>(fd_);
    sync_->Request();
    unsynced_ = 0;
}

void AtomicOutput::WriteAt(const void* data, size_t size, int64_t offset) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = pwrite(fd_, p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("cannot write " + Name(), n < 0 ? errno : ENOSPC);
        p += n;
        size -= static_cast<size_t>(n);
        offset += n;
        unsynced_ += n;
    }
    StartWriteback();
}

void AtomicOutput::SetMode(int mode) {
    if (mode < 0) return;
    if (fd_ >= 0) {
        fchmod(fd_, static_cast<mode_t>(mode));
    } else {
        chmod(temp_.c_str(), static_cast<mode_t>(mode));
    }
}

void AtomicOutput::Commit(const std::string& path) {
    if (committed_ || temp_.empty() || path == path_) return Commit();
    const Target target = Resolve(path, inputs_);
    path_ = path;
    if (!target.inPlace) {
        target_ = target.path;
        SetMode(target.mode);
        return Commit();
    }
    // A device or FIFO takes the finished file's bytes; the temporary file goes.
    const int out = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0) Fail("cannot write " + path, errno);
    std::vector<uint8_t> buffer(1 << 20);
    sync_.reset();
    writeback_ = false;
    const int in = fd_ >= 0 ? fd_ : open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    fd_ = out;
    if (in < 0) Fail("cannot read back " + temp_, errno);
    for (off_t at = 0;;) {
        const ssize_t n = pread(in, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(in);
            Fail("cannot read back " + temp_, errno);
        }
        if (n == 0) break;
        try {
            Write(buffer.data(), static_cast<size_t>(n));
        } catch (...) {
            close(in);
            throw;
        }
        at += n;
    }
    close(in);
    committed_ = true;
    unlink(temp_.c_str());
}

void AtomicOutput::Seal() {
    if (sealed_ || committed_ || temp_.empty()) return;
    if (sync_) {
        const int error = sync_->Finish();
        sync_.reset();
        if (error != 0) Fail("cannot write " + Name(), error);
    }
    if (digest_ && !DigestFile(fd_, md5_, sha256_)) Fail("cannot read back " + Name(), errno);
    // The data reaches the disk before the name does: a crash never leaves a
    // renamed file whose blocks were not written.
    if (fsync(fd_) != 0) Fail("cannot flush " + Name() + " to disk", errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) Fail("cannot write " + Name(), errno);
    sealed_ = true;
}

void AtomicOutput::Commit() {
    if (committed_) return;
    if (temp_.empty()) {
        committed_ = true;
        return;
    }
    Seal();
    struct stat now {};
    if (stat(target_.c_str(), &now) == 0 && S_ISDIR(now.st_mode)) Fail(path_ + " is a directory", 0);
    if (rename(temp_.c_str(), target_.c_str()) != 0) Fail("cannot rename the finished file to " + path_, errno);
    committed_ = true;
}

void RefuseExisting(const std::string& path) {
    if (path.empty() || path == "-") return;
    struct stat st{};
    if (stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) return;
    std::error_code ec;
    if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) return;
    throw StreamError(ErrorKind::Output, path + " exists; --no-clobber leaves it as it is");
}

}  // namespace tessivox::stream
