// The pipe layer: opening, the errors it reports, bytes both ways, a peer
// that went away, and whom it refuses to take for the terminal. On Windows the
// tests serve the named pipes themselves, under their real names.
#include <gtest/gtest.h>

#include <asio/read.hpp>
#include <asio/write.hpp>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/pipe.hpp"
#include "test_link_support.hpp"

namespace halvex {
namespace {

#if !defined(_WIN32)

// A fresh directory named by HVX_PIPE_DIR for the length of one test.
class PipeDir : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place, so tmpl then holds the created directory's path.
    // Setting HVX_PIPE_DIR with overwrite makes pipe_path resolve under this directory for the
    // test.
    void SetUp() override {
        char tmpl[] = "/tmp/hvx-pipe-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ::setenv("HVX_PIPE_DIR", dir_.c_str(), 1);
    }
    // Closes every descriptor the helpers recorded, then removes the directory together with the
    // sockets bound in it.
    void TearDown() override {
        for (int fd : fds_) ::close(fd);
        ::unsetenv("HVX_PIPE_DIR");
        std::filesystem::remove_all(dir_);
    }

    // Recorded in fds_ so that TearDown closes it.
    int unix_socket() {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_GE(fd, 0);
        fds_.push_back(fd);
        return fd;
    }

    // A socket bound at dir/leaf; listening with the given backlog unless it is negative.
    int bound(const char* leaf, int backlog) {
        int fd = unix_socket();
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string path = dir_ + "/" + leaf;
        // Copies the terminating null too, so the whole path plus its null has to fit in sun_path.
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
        // A negative backlog leaves the socket bound but not listening, so a connect to it is
        // refused; the ECONNREFUSED case relies on this.
        if (backlog >= 0) {
            EXPECT_EQ(::listen(fd, backlog), 0);
        }
        return fd;
    }

    // Blocks until a client is queued on listener; the accepted descriptor is recorded for
    // TearDown.
    int accepted(int listener) {
        int fd = ::accept(listener, nullptr, nullptr);
        EXPECT_GE(fd, 0);
        fds_.push_back(fd);
        return fd;
    }

    // dir_ is the temporary directory, fds_ every descriptor to close, and ctx_ the io_context
    // that opened streams use; the tests run it themselves.
    std::string dir_;
    std::vector<int> fds_;
    asio::io_context ctx_;
};

TEST_F(PipeDir, PathsFollowTheDirectoryVariable) {
    EXPECT_EQ(pipe_path(PipeName::HalvexWrite), dir_ + "/halvex_write");
    EXPECT_EQ(pipe_path(PipeName::HalvexRead), dir_ + "/halvex_read");
    ::unsetenv("HVX_PIPE_DIR");
    // With the variable unset, the path falls back to /tmp.
    EXPECT_EQ(pipe_path(PipeName::HalvexRead), "/tmp/halvex_read");
}

TEST_F(PipeDir, OpenFailsAtOnceWithTheSystemError) {
    struct Case {
        const char* what;
        int expected;
    };
    // Each case sets up one state and expects an immediate failure. The errno must be the code,
    // the system_category message the text, and to_string must read "text (os error N)".
    for (Case c : {Case{"missing", ENOENT}, Case{"nobody listening", ECONNREFUSED}, Case{"backlog full", EAGAIN},
                   Case{"path too long", ENAMETOOLONG}}) {
        SCOPED_TRACE(c.what);
        std::string wanted = std::system_category().message(c.expected);
        OpenedPipe opened;
        if (c.expected == ENOENT) {
            // Nothing exists at the path, so the result is ENOENT.
            opened = open_pipe(ctx_, PipeName::HalvexWrite);
        } else if (c.expected == ECONNREFUSED) {
            bound("halvex_write", -1);
            opened = open_pipe(ctx_, PipeName::HalvexWrite);
        } else if (c.expected == EAGAIN) {
            // A listener that never accepts: once its queue is full a blocking
            // connect would hang here; open_pipe must fail instead.
            bound("halvex_read", 0);
            // Successful opens are kept here so that their connections keep occupying the
            // listener's queue. The loop stops at the first failed open.
            std::vector<OpenedPipe> queued;
            for (int i = 0; i < 8; ++i) {
                opened = open_pipe(ctx_, PipeName::HalvexRead);
                if (!opened.ok()) break;
                queued.push_back(std::move(opened));
            }
        } else {
            ::setenv("HVX_PIPE_DIR", (dir_ + "/" + std::string(120, 'd')).c_str(), 1);
            opened = open_pipe(ctx_, PipeName::HalvexWrite);
            ::setenv("HVX_PIPE_DIR", dir_.c_str(), 1);
        }
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error.code, c.expected);
        EXPECT_EQ(opened.error.text, wanted);
        EXPECT_EQ(opened.error.to_string(), wanted + " (os error " + std::to_string(c.expected) + ")");
    }
}

TEST_F(PipeDir, BytesFlowBothWaysOnBothPipes) {
    // Both listeners exist before the opens; the connects complete through the backlog, so
    // accepting afterwards works.
    int listen_w = bound("halvex_write", 4);
    int listen_r = bound("halvex_read", 4);
    OpenedPipe in = open_pipe(ctx_, PipeName::HalvexWrite);
    ASSERT_TRUE(in.ok()) << in.error.to_string();
    OpenedPipe out = open_pipe(ctx_, PipeName::HalvexRead);
    ASSERT_TRUE(out.ok()) << out.error.to_string();
    int term_w = accepted(listen_w);
    int term_r = accepted(listen_r);

    const char hello[] = "frame from the terminal";
    // sizeof hello counts the terminating null, so got ends up null-terminated for EXPECT_STREQ.
    ASSERT_EQ(::write(term_w, hello, sizeof hello), static_cast<ssize_t>(sizeof hello));
    char got[sizeof hello] = {};
    std::error_code read_ec;
    // async_read completes only when got is completely filled.
    asio::async_read(*in.stream, asio::buffer(got), [&](std::error_code ec, std::size_t) { read_ec = ec; });

    std::string frame(100000, 'x');  // larger than one socket buffer: needs several writes
    std::error_code write_ec;
    std::size_t written = 0;
    asio::async_write(*out.stream, asio::buffer(frame), [&](std::error_code ec, std::size_t n) {
        write_ec = ec;
        written = n;
    });
    std::string received;
    // The terminal side drains on its own thread, so the large write can make progress while
    // ctx_.run() drives both async operations here. The loop stops on end of stream or error.
    std::thread drain([&] {
        char buf[4096];
        while (received.size() < frame.size()) {
            ssize_t n = ::read(term_r, buf, sizeof buf);
            if (n <= 0) break;
            received.append(buf, static_cast<std::size_t>(n));
        }
    });
    // run returns once both the read and the write have completed.
    ctx_.run();
    drain.join();
    EXPECT_FALSE(read_ec) << read_ec.message();
    EXPECT_STREQ(got, hello);
    EXPECT_FALSE(write_ec) << write_ec.message();
    EXPECT_EQ(written, frame.size());
    EXPECT_EQ(received, frame);
    close_pipe(*in.stream);
    close_pipe(*out.stream);
    EXPECT_FALSE(in.stream->is_open());
}

TEST_F(PipeDir, ATerminalThatWentAwayIsAnErrorNotASignal) {
    // With the default disposition SIGPIPE would end this test process.
    auto previous = std::signal(SIGPIPE, SIG_DFL);
    int listen_r = bound("halvex_read", 4);
    OpenedPipe out = open_pipe(ctx_, PipeName::HalvexRead);
    ASSERT_TRUE(out.ok()) << out.error.to_string();
    ::close(accepted(listen_r));
    // The accepted descriptor is already closed, so it is removed from fds_ and TearDown does not
    // close it again.
    fds_.pop_back();

    std::error_code write_ec;
    std::string frame(64, 'y');
    asio::async_write(*out.stream, asio::buffer(frame), [&](std::error_code ec, std::size_t) { write_ec = ec; });
    std::error_code read_ec;
    char byte = 0;
    asio::async_read(*out.stream, asio::buffer(&byte, 1), [&](std::error_code ec, std::size_t) { read_ec = ec; });
    ctx_.run();
    std::signal(SIGPIPE, previous);

    ASSERT_TRUE(write_ec);
    PipeError error = pipe_error(write_ec);
    // Either code is accepted for a write to a peer that closed.
    EXPECT_TRUE(error.code == EPIPE || error.code == ECONNRESET) << error.to_string();
    EXPECT_EQ(error.text, std::system_category().message(error.code));
    // The read sees end of stream, and pipe_error maps that to code 0.
    EXPECT_EQ(read_ec, asio::error::eof);
    EXPECT_EQ(pipe_error(read_ec).code, 0);
}

TEST_F(PipeDir, ASymlinkNamedLikeThePipeIsRefusedBeforeConnecting) {
    // The link at the pipe's name points at a live listener, so a connect through it would succeed
    // if it were attempted.
    int listener = bound("elsewhere", 4);
    std::filesystem::create_symlink(dir_ + "/elsewhere", dir_ + "/halvex_write");
    OpenedPipe opened = open_pipe(ctx_, PipeName::HalvexWrite);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error.code, 0);
    EXPECT_EQ(opened.error.to_string(), "refusing " + dir_ + "/halvex_write: it is a symbolic link");
    // Nothing reached the listener behind the link.
    ASSERT_EQ(::fcntl(listener, F_SETFL, O_NONBLOCK), 0);
    EXPECT_EQ(::accept(listener, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EAGAIN);
    // A symlinked directory above the pipe is not the pipe: it is followed.
    std::filesystem::create_directory_symlink(dir_, dir_ + "/link");
    ::setenv("HVX_PIPE_DIR", (dir_ + "/link").c_str(), 1);
    bound("halvex_read", 4);
    EXPECT_TRUE(open_pipe(ctx_, PipeName::HalvexRead).ok());
}

TEST_F(PipeDir, ATerminalOfAnotherUserIsRefused) {
    const passwd* nobody = ::getpwnam("nobody");
    // Runs only as root, with a user nobody that has a non-zero uid.
    if (::geteuid() != 0 || nobody == nullptr || nobody->pw_uid == 0) {
        GTEST_SKIP() << "needs root and a user 'nobody' to listen as another user";
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // Mode 0777 lets the child, once it runs as nobody, create its socket in the directory.
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    // The listener, in a child that has become nobody first: the peer's
    // credentials are those it listened with.
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const std::string path = dir_ + "/halvex_write";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        int fd = -1;
        // The gid is dropped before the uid, since a process that is no longer root cannot change
        // its gid afterwards. The && chain stops at the first failing step and leaves ok false.
        const bool ok = ::setgid(gid) == 0 && ::setuid(uid) == 0 && (fd = ::socket(AF_UNIX, SOCK_STREAM, 0)) >= 0 &&
                        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 4) == 0;
        char byte = ok ? 1 : 0;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(hold[0], &byte, 1);  // until the test is done
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 1) << "the child could not listen as nobody";
    // The open happens while the child still listens as nobody.
    OpenedPipe opened = open_pipe(ctx_, PipeName::HalvexWrite);
    ::close(hold[1]);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error.code, 0);
    // The message names both uids; this process's uid is 0 because the test requires root.
    EXPECT_EQ(opened.error.to_string(), "refusing " + path + ": the terminal runs as user " + std::to_string(uid) +
                                            ", not as this process's user 0");
}

#else  // Windows: the named pipes themselves

using test::create_pipe_server;
using test::PipePair;
using test::server_io;

// The system message table's text for a code, as the pipe layer must report it.
std::string system_message(DWORD code) {
    // Fetches the system message for code, strips the trailing CR, LF and spaces, and converts the
    // result to UTF-8. If the lookup fails, n is 0, the conversion yields nothing and the result
    // is empty.
    wchar_t buf[512];
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                               512, nullptr);
    while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' ')) --n;
    char out[2048];
    int len = ::WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), out, sizeof out, nullptr, nullptr);
    return std::string(out, static_cast<std::size_t>(len > 0 ? len : 0));
}

class NamedPipe : public ::testing::Test {
protected:
    asio::io_context ctx_;
};

TEST_F(NamedPipe, NamesAreTheTerminals) {
    EXPECT_EQ(pipe_path(PipeName::HalvexWrite), "\\\\.\\pipe\\halvex_write");
    EXPECT_EQ(pipe_path(PipeName::HalvexRead), "\\\\.\\pipe\\halvex_read");
}

TEST_F(NamedPipe, OpenFailsAtOnceWithTheSystemMessage) {
    struct Case {
        const char* what;
        DWORD expected;
    };
    for (Case c : {Case{"missing", ERROR_FILE_NOT_FOUND}, Case{"every instance taken", ERROR_PIPE_BUSY}}) {
        SCOPED_TRACE(c.what);
        HANDLE server = INVALID_HANDLE_VALUE;
        OpenedPipe first;
        // A server with a single instance, already taken by the first client, is what makes the
        // second open meet ERROR_PIPE_BUSY. In the missing case no server exists at all.
        if (c.expected == ERROR_PIPE_BUSY) {
            // One instance, held by a first client: a second client would
            // have to wait for it, and must not.
            server = create_pipe_server(PipeName::HalvexRead, 1);
            ASSERT_NE(server, INVALID_HANDLE_VALUE);
            first = open_pipe(ctx_, PipeName::HalvexRead);
            ASSERT_TRUE(first.ok()) << first.error.to_string();
        }
        OpenedPipe opened = open_pipe(ctx_, PipeName::HalvexRead);
        // The server is closed right after the second open, before the assertions on its result.
        if (server != INVALID_HANDLE_VALUE) ::CloseHandle(server);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error.code, static_cast<int>(c.expected));
        // The system's own text, whole and without the table's line end; not
        // the C library's text for an errno.
        const std::string wanted = system_message(c.expected);
        ASSERT_FALSE(wanted.empty());
        EXPECT_EQ(opened.error.text, wanted);
        EXPECT_EQ(opened.error.to_string(), wanted + " (os error " + std::to_string(c.expected) + ")");
    }
}

TEST_F(NamedPipe, AServerOfOurOwnUserIsTakenForTheTerminal) {
    HANDLE server = create_pipe_server(PipeName::HalvexWrite);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    OpenedPipe opened = open_pipe(ctx_, PipeName::HalvexWrite);
    ASSERT_TRUE(opened.ok()) << opened.error.to_string();
    ULONG pid = 0;
    // The server process id of the opened pipe must be this process, which created the server.
    ASSERT_TRUE(::GetNamedPipeServerProcessId(opened.stream->native_handle(), &pid));
    EXPECT_EQ(pid, ::GetCurrentProcessId());
    close_pipe(*opened.stream);
    ::CloseHandle(server);
}

TEST_F(NamedPipe, BytesFlowBothWaysOnBothPipes) {
    // Each PipePair holds the module end (an asio stream) and the terminal end. send writes from
    // the terminal end.
    PipePair in(ctx_, PipeName::HalvexWrite);
    PipePair out(ctx_, PipeName::HalvexRead);
    const std::string hello = "frame from the terminal";
    ASSERT_TRUE(in.send(test::Bytes(hello.begin(), hello.end())));
    std::string got(hello.size(), '\0');
    std::error_code read_ec;
    asio::async_read(in.module, asio::buffer(got), [&](std::error_code ec, std::size_t) { read_ec = ec; });
    std::string frame(300000, 'x');  // several times the pipe's buffer: the write waits for the reader
    std::error_code write_ec;
    std::size_t written = 0;
    asio::async_write(out.module, asio::buffer(frame), [&](std::error_code ec, std::size_t n) {
        write_ec = ec;
        written = n;
    });
    std::optional<test::Bytes> received;
    // Reads exactly frame.size() bytes on the terminal end while ctx_.run() drives the write.
    std::thread drain([&] { received = out.recv_exact(frame.size()); });
    ctx_.run();
    drain.join();
    EXPECT_FALSE(read_ec) << read_ec.message();
    EXPECT_EQ(got, hello);
    EXPECT_FALSE(write_ec) << write_ec.message();
    EXPECT_EQ(written, frame.size());
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(std::string(received->begin(), received->end()), frame);
}

TEST_F(NamedPipe, AServerThatWentAwayFailsReadsAndWritesAndTheProcessGoesOn) {
    PipePair out(ctx_, PipeName::HalvexRead);
    // Only the terminal end is closed; the module end stays open for the failing read and write.
    out.close_terminal();
    std::error_code write_ec;
    std::string frame(64, 'y');
    asio::async_write(out.module, asio::buffer(frame), [&](std::error_code ec, std::size_t) { write_ec = ec; });
    std::error_code read_ec;
    char byte = 0;
    asio::async_read(out.module, asio::buffer(&byte, 1), [&](std::error_code ec, std::size_t) { read_ec = ec; });
    ctx_.run();
    // Not the end of a stream as on a socket: the pipe is broken, and the
    // error is the system's, with its text.
    ASSERT_TRUE(write_ec);
    ASSERT_TRUE(read_ec);
    for (const std::error_code& ec : {write_ec, read_ec}) {
        PipeError error = pipe_error(ec);
        EXPECT_TRUE(error.code == ERROR_NO_DATA || error.code == ERROR_BROKEN_PIPE ||
                    error.code == ERROR_PIPE_NOT_CONNECTED)
            << error.to_string();
        // The text must be the system table's own message for whichever of the three codes
        // occurred.
        EXPECT_EQ(error.text, system_message(static_cast<DWORD>(error.code)));
    }
}

// Detects wine by the wine_get_version export of ntdll.
bool under_wine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_F(NamedPipe, TheServerMayIdentifyButNotImpersonateTheModule) {
    // wine grants a pipe server full impersonation whatever the client asked.
    if (under_wine()) GTEST_SKIP() << "wine does not honour the client's impersonation level";
    PipePair in(ctx_, PipeName::HalvexWrite);
    // A server impersonates its client only after it has read from it.
    std::uint8_t byte = 7;
    std::error_code write_ec;
    // One byte is sent from the module so that the server has something to read before it
    // impersonates.
    asio::async_write(in.module, asio::buffer(&byte, 1), [&](std::error_code ec, std::size_t) { write_ec = ec; });
    ctx_.run();
    ASSERT_FALSE(write_ec);
    ASSERT_TRUE(in.recv_exact(1).has_value());
    ASSERT_TRUE(::ImpersonateNamedPipeClient(in.terminal)) << ::GetLastError();
    HANDLE token = nullptr;
    // The thread token is opened as self (TRUE). GetLastError is taken at once, before
    // RevertToSelf can overwrite it. Reverting comes before the assertion, so the thread never
    // keeps the client's identity past this point.
    const bool opened = ::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
    const DWORD open_error = ::GetLastError();
    ::RevertToSelf();
    ASSERT_TRUE(opened) << open_error;
    SECURITY_IMPERSONATION_LEVEL level{};
    DWORD size = 0;
    EXPECT_TRUE(::GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof level, &size));
    // SecurityIdentification means the client end permits the server to identify it but not to act
    // as it.
    EXPECT_EQ(level, SecurityIdentification);
    ::CloseHandle(token);
}

#endif

}  // namespace
}  // namespace halvex
