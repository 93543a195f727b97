#include "platform/pipe.hpp"

#include <asio/buffer.hpp>
#include <asio/error.hpp>

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/sockios.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#endif

namespace halvex {

namespace {

// A pipe that opened but is not taken for the terminal's.
PipeError refusal(const std::string& path, const std::string& why) {
    return PipeError{0, "refusing " + path + ": " + why};
}

#if defined(_WIN32)

const wchar_t* pipe_wide_name(PipeName name) noexcept {
    return name == PipeName::HalvexWrite ? L"\\\\.\\pipe\\halvex_write" : L"\\\\.\\pipe\\halvex_read";
}

// The system's text for a Windows error code, in UTF-8 (FormatMessageA would
// give it in the ANSI code page).
PipeError system_error(DWORD code) {
    PipeError error;
    error.code = static_cast<int>(code);
    wchar_t* wide = nullptr;
    DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&wide), 0, nullptr);
    while (n > 0 && (wide[n - 1] == L'\r' || wide[n - 1] == L'\n' || wide[n - 1] == L' ')) --n;
    if (n > 0) {
        int len = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        if (len > 0) {
            error.text.resize(static_cast<std::size_t>(len));
            ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), error.text.data(), len, nullptr, nullptr);
        }
    }
    if (wide != nullptr) ::LocalFree(wide);
    if (error.text.empty()) error.text = "unknown error";
    return error;
}

// The user of a process's token, as the bytes of its TOKEN_USER; the error
// code when it cannot be read.
DWORD token_user(HANDLE process, std::vector<std::uint8_t>& out) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return ::GetLastError();
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    DWORD error = ERROR_SUCCESS;
    out.resize(size);
    if (size < sizeof(TOKEN_USER) || !::GetTokenInformation(token, TokenUser, out.data(), size, &size)) {
        error = ::GetLastError();
        if (error == ERROR_SUCCESS) error = ERROR_INVALID_DATA;
    }
    ::CloseHandle(token);
    return error;
}

// Any user of the machine can create a pipe under the terminal's name before
// the terminal does; only a server that runs as our own user is the terminal.
// A server we cannot vet is refused too. (Its process id comes from the
// connected pipe: a server that has exited since has broken the pipe too.)
std::optional<PipeError> check_server_user(HANDLE pipe, PipeName name) {
    auto unknown = [name](DWORD code) {
        return refusal(pipe_path(name), "cannot tell which user runs its server: " + system_error(code).to_string());
    };
    ULONG pid = 0;
    if (!::GetNamedPipeServerProcessId(pipe, &pid)) return unknown(::GetLastError());
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return unknown(::GetLastError());
    std::vector<std::uint8_t> server;
    DWORD error = token_user(process, server);
    ::CloseHandle(process);
    if (error != ERROR_SUCCESS) return unknown(error);
    std::vector<std::uint8_t> self;
    error = token_user(::GetCurrentProcess(), self);
    if (error != ERROR_SUCCESS) return unknown(error);
    const auto* server_user = reinterpret_cast<const TOKEN_USER*>(server.data());
    const auto* own_user = reinterpret_cast<const TOKEN_USER*>(self.data());
    if (!::EqualSid(server_user->User.Sid, own_user->User.Sid)) {
        return refusal(pipe_path(name), "its server runs as another user");
    }
    return std::nullopt;
}

OpenedPipe open_native(asio::io_context& ctx, PipeName name) {
    // No sharing and OPEN_EXISTING: a pipe whose instances are all taken fails
    // with ERROR_PIPE_BUSY at once; nothing waits for it (no WaitNamedPipe).
    // SECURITY_IDENTIFICATION keeps the pipe's server from impersonating us.
    HANDLE handle = ::CreateFileW(pipe_wide_name(name), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return OpenedPipe{std::nullopt, system_error(::GetLastError())};
    if (std::optional<PipeError> refused = check_server_user(handle, name)) {
        ::CloseHandle(handle);
        return OpenedPipe{std::nullopt, std::move(*refused)};
    }
    OpenedPipe opened;
    opened.stream.emplace(ctx);
    asio::error_code ec;
    opened.stream->assign(handle, ec);
    if (ec) {
        // A failed assign leaves the handle with us.
        ::CloseHandle(handle);
        return OpenedPipe{std::nullopt, pipe_error(ec)};
    }
    return opened;
}

#else

const char* pipe_leaf(PipeName name) noexcept {
    return name == PipeName::HalvexWrite ? "halvex_write" : "halvex_read";
}

PipeError system_error(int code) { return PipeError{code, std::system_category().message(code)}; }

// The user of the process that listens at the other end of a connected socket.
int peer_user(int fd, uid_t& uid) {
#if defined(SO_PEERCRED)
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return errno;
    uid = cred.uid;
#else
    gid_t gid;
    if (::getpeereid(fd, &uid, &gid) != 0) return errno;
#endif
    return 0;
}

int connect_nonblocking(int fd, const sockaddr_un& addr) {
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return 0;
        if (errno != EINTR) return errno == EISCONN ? 0 : errno;
    }
}

OpenedPipe open_native(asio::io_context& ctx, PipeName name) {
    std::string path = pipe_path(name);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return OpenedPipe{std::nullopt, system_error(ENAMETOOLONG)};
    std::memcpy(addr.sun_path, path.data(), path.size());

    // The pipe directory may be writable by other users. connect() has no
    // O_NOFOLLOW, so a symlink is refused here and the listener is vetted by
    // its credentials once connected: whoever swaps the path between the two
    // must still run as our own user to pass, and such a process could serve
    // the pipe itself anyway.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        return OpenedPipe{std::nullopt, refusal(path, "it is a symbolic link")};
    }

#if defined(SOCK_CLOEXEC) && defined(SOCK_NONBLOCK)
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return OpenedPipe{std::nullopt, system_error(errno)};
#else
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return OpenedPipe{std::nullopt, system_error(errno)};
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
#endif
#if defined(SO_NOSIGPIPE)
    // Where send() has no MSG_NOSIGNAL, the socket itself must not raise SIGPIPE.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
    // Non-blocking, so a listener whose backlog is full fails with EAGAIN at
    // once instead of holding the caller until it accepts.
    if (int err = connect_nonblocking(fd, addr); err != 0) {
        ::close(fd);
        return OpenedPipe{std::nullopt, system_error(err)};
    }
    // Only a terminal of our own user is the terminal.
    uid_t uid = 0;
    if (int err = peer_user(fd, uid); err != 0) {
        ::close(fd);
        return OpenedPipe{std::nullopt,
                          refusal(path, "cannot tell which user listens: " + system_error(err).to_string())};
    }
    if (uid != ::geteuid()) {
        ::close(fd);
        return OpenedPipe{std::nullopt, refusal(path, "the terminal runs as user " + std::to_string(uid) +
                                                          ", not as this process's user " +
                                                          std::to_string(::geteuid()))};
    }
    OpenedPipe opened;
    opened.stream.emplace(ctx);
    asio::error_code ec;
    opened.stream->assign(asio::local::stream_protocol(), fd, ec);
    if (ec) {
        // A failed assign leaves the descriptor with us.
        ::close(fd);
        return OpenedPipe{std::nullopt, pipe_error(ec)};
    }
    return opened;
}

#endif

}  // namespace

std::string pipe_path(PipeName name) {
#if defined(_WIN32)
    return name == PipeName::HalvexWrite ? "\\\\.\\pipe\\halvex_write" : "\\\\.\\pipe\\halvex_read";
#else
    const char* dir = std::getenv("HVX_PIPE_DIR");
    std::string path = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
    if (path.back() != '/') path += '/';
    return path + pipe_leaf(name);
#endif
}

std::string PipeError::to_string() const {
    if (code == 0) return text;
    return text + " (os error " + std::to_string(code) + ")";
}

PipeError pipe_error(const std::error_code& ec) {
    // asio reports native codes in a category of its own ("asio.system").
    if (ec.category() == asio::system_category() || ec.category() == std::system_category()) {
#if defined(_WIN32)
        return system_error(static_cast<DWORD>(ec.value()));
#else
        return system_error(ec.value());
#endif
    }
    return PipeError{0, ec.message()};
}

OpenedPipe open_pipe(asio::io_context& ctx, PipeName name) noexcept {
    try {
        return open_native(ctx, name);
    } catch (const std::exception& e) {
        try {
            return OpenedPipe{std::nullopt, PipeError{0, e.what()}};
        } catch (...) {
        }
    } catch (...) {
    }
    return OpenedPipe{};
}

void close_pipe(PipeStream& pipe) noexcept {
    asio::error_code ec;
    pipe.close(ec);
}

#if !defined(_WIN32)
WriteAttempt write_available(PipeStream& pipe, std::span<const std::uint8_t> bytes) noexcept {
    WriteAttempt attempt;
    while (attempt.sent < bytes.size()) {
        const ssize_t n = ::send(pipe.native_handle(), bytes.data() + attempt.sent, bytes.size() - attempt.sent,
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            attempt.sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            attempt.failed = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
            break;
        }
    }
    return attempt;
}

#endif

#if defined(_WIN32)
std::optional<std::size_t> pipe_unread_by_peer(PipeStream&) noexcept { return std::nullopt; }
#else
std::optional<std::size_t> pipe_unread_by_peer(PipeStream& pipe) noexcept {
#if defined(SIOCOUTQ)
    int queued = 0;
    if (::ioctl(pipe.native_handle(), SIOCOUTQ, &queued) == 0 && queued >= 0) return static_cast<std::size_t>(queued);
#else
    (void)pipe;
#endif
    return std::nullopt;
}
#endif

#if defined(_WIN32)
void interrupt_pipe(PipeStream& pipe) noexcept { ::CancelIoEx(pipe.native_handle(), nullptr); }
#else
void interrupt_pipe(PipeStream& pipe) noexcept {
    asio::error_code ec;
    pipe.shutdown(asio::socket_base::shutdown_both, ec);
}
#endif

}  // namespace halvex
