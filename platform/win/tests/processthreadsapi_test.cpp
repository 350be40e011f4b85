/*
 * Starts /bin/sh through CreateProcessW and judges the call by what the child leaves behind: an
 * exit code, a file in the site folder or bytes in a pipe. start hands out a process and a thread
 * handle, and finish waits, reads the exit code and closes both, so the pair is stale afterwards.
 * Variables such as OUT and GO tell the scripts where their files are and must be in place before
 * the child starts.
 */
#include "win/processthreadsapi.h"

#include "site_fixture.h"
#include "win/fileapi.h"
#include "core/utf.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class ProcessThreadsApi : public tlvd::testing::SiteTest {
protected:
    fs::path out() const { return site() / "out.txt"; }

    // Starts /bin/sh with the command line; answers the process information.
    static PROCESS_INFORMATION start(std::u16string command_line, LPVOID env = nullptr, DWORD flags = 0,
                                     LPCWSTR cwd = nullptr) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // The command line parameter of CreateProcessW is writable, so it gets the data of the
        // by-value copy. The program is given with backslashes and has to be found as /bin/sh.
        EXPECT_TRUE(CreateProcessW(u"\\bin\\sh", command_line.data(), nullptr, nullptr, FALSE, flags, env, cwd, &si,
                                   &pi))
            << GetLastError();
        return pi;
    }
    // Waits first, because the exit code of a running child is answered as STILL_ACTIVE. The start
    // value 12345 is above the 255 an exit status can reach, so a code that was never written
    // shows up. Call it once per child, as it closes the handles.
    static DWORD finish(const PROCESS_INFORMATION& pi) {
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
        DWORD code = 12345;
        EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
        EXPECT_TRUE(CloseHandle(pi.hThread));
        EXPECT_TRUE(CloseHandle(pi.hProcess));
        return code;
    }
    // Read this only after the child has ended. A file that was never made gives an empty string.
    std::string output() const {
        std::ifstream in(out());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

// A script that writes each of its arguments as [arg] to $OUT.
const std::u16string kPrintArgs = u" -c \"for a; do printf '[%s]' \\\"$a\\\"; done > \\\"$OUT\\\"\" sh ";

// The line is split once by CreateProcessW and then run by sh -c: the script is the argument after
// -c, the word sh behind it becomes $0, and the tokens of rest are the arguments the loop in the
// script prints.
TEST_F(ProcessThreadsApi, CommandLineIsSplitByTheWindowsRules) {
    ::setenv("OUT", out().c_str(), 1);
    struct Case {
        const char16_t* first;  // the program's own name
        // Backslashes count only before a quote. An even number gives half as many and the quote
        // groups: four before a quote become two. An odd number also makes the quote literal:
        // three become one backslash and a quote. Inside quotes a doubled quote stands for one,
        // and the grouping goes on, so a"b"" c d is the single argument ab" c d.
        const char16_t* rest;
        const char* args;
    } cases[] = {
        {u"sh", uR"("abc" d e)", "[abc][d][e]"},
        {u"sh", uR"(a\\b d"e f"g h)", R"([a\\b][de fg][h])"},
        {u"sh", uR"(a\\\"b c d)", R"([a\"b][c][d])"},
        {u"sh", uR"(a\\\\"b c" d e)", R"([a\\b c][d][e])"},
        {u"sh", uR"("ab\"c" "\\" d)", R"([ab"c][\][d])"},
        {u"sh", uR"(a"b"" c d)", R"([ab" c d])"},
        {u"sh", uR"("" x "")", "[][x][]"},
        {u"sh", u"a\t b  ", "[a][b]"},
        {u"sh", uR"(a;b $HOME "x|y" `id` *)", "[a;b][$HOME][x|y][`id`][*]"},
        {u"sh", u"\u00FCber", "[\xC3\xBC" "ber]"},
        // The first token takes backslashes literally and only groups by quotes.
        {uR"("C:\Program Files\sh")", u"x", "[x]"},
        {uR"(\bin\"s h")", u"y", "[y]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(core::to_utf8(c.rest));
        // Without this a child that wrote nothing would be judged by the output of the case
        // before.
        fs::remove(out());
        EXPECT_EQ(finish(start(c.first + kPrintArgs + c.rest)), 0u);
        EXPECT_EQ(output(), c.args);
    }
    ::unsetenv("OUT");
}

TEST_F(ProcessThreadsApi, EnvironmentBlockReplacesTheEnvironmentAndTheFolderIsHonoured) {
    ::setenv("TLVD_PROCESS_INHERITED", "inherited", 1);
    const std::string o = out().string();
    // A block is a row of NAME=value entries, each ended by a zero, with one more zero at its end.
    // The zeros are added as characters, since a zero within a literal would end it early. OUT has
    // to be in the block, as the child gets nothing else from this process.
    const std::string narrow = "OUT=" + o + '\0' + "GREETING=hi there" + '\0' + '\0';
    const std::u16string wide = core::to_utf16("OUT=" + o) + u'\0' + u"GREETING=gr\u00FC\u00DF" + u'\0' + u'\0';
    std::u16string folder = core::to_utf16(site().string());
    // The folder is passed in Windows spelling, so the call has to turn the separators back.
    for (char16_t& ch : folder)
        if (ch == u'/') ch = u'\\';
    struct Case {
        const char* name;
        LPVOID block;
        DWORD flags;
        std::string greeting;
    } cases[] = {
        {"narrow block", const_cast<char*>(narrow.data()), 0, "hi there"},
        {"wide block", const_cast<char16_t*>(wide.data()), CREATE_UNICODE_ENVIRONMENT, "gr\xC3\xBC\xC3\x9F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(out());
        // The form ${NAME-unset} prints unset just when the variable does not exist, which tells a
        // replaced environment from a merged one.
        const std::u16string script =
            u"sh -c \"printf '%s|%s|' \\\"$GREETING\\\" \\\"${TLVD_PROCESS_INHERITED-unset}\\\" > \\\"$OUT\\\"; "
            u"pwd -P >> \\\"$OUT\\\"\"";
        EXPECT_EQ(finish(start(script, c.block, c.flags, folder.c_str())), 0u);
        EXPECT_EQ(output(), c.greeting + "|unset|" + fs::canonical(site()).string() + "\n");
    }
    ::unsetenv("TLVD_PROCESS_INHERITED");
}

TEST_F(ProcessThreadsApi, ExitCodesAndHandles) {
    struct Case {
        const char16_t* script;
        DWORD code;
    } cases[] = {
        {u"exit 0", 0},
        {u"exit 7", 7},
        {u"kill -TERM $$", 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(core::to_utf8(c.script));
        PROCESS_INFORMATION pi = start(std::u16string(u"sh -c \"") + c.script + u"\"");
        ASSERT_NE(pi.hProcess, nullptr);
        EXPECT_NE(pi.hProcess, pi.hThread);
        EXPECT_GT(pi.dwProcessId, 0u);
        EXPECT_EQ(WaitForSingleObject(pi.hThread, INFINITE), WAIT_OBJECT_0);  // the thread ends with it
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0);        // and stays signalled
        DWORD code = 0;
        // A thread handle can be waited on, but it has no process exit code to give.
        EXPECT_FALSE(GetExitCodeProcess(pi.hThread, &code));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_EQ(finish(pi), c.code);
        // Closed: neither waitable nor closable again.
        SetLastError(0);
        // finish has closed both handles, so pi holds stale values. INFINITE shows that such a
        // wait fails at once and does not block.
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(CloseHandle(pi.hProcess));
    }
}

TEST_F(ProcessThreadsApi, WaitTimesOutWhileTheProcessRuns) {
    // The child loops until this file exists, so the test decides when it ends and the timeouts do
    // not depend on the speed of the machine.
    const fs::path go = site() / "go";
    ::setenv("GO", go.c_str(), 1);
    PROCESS_INFORMATION pi = start(u"sh -c \"while [ ! -e \\\"$GO\\\" ]; do sleep 0.01; done; exit 3\"");
    ::unsetenv("GO");
    // It cannot end before "go" exists.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 50), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    // STILL_ACTIVE is 259, more than the 255 an exit status can reach, so it cannot be mistaken
    // for the code of an ended child.
    EXPECT_EQ(code, STILL_ACTIVE);
    std::ofstream(go) << "";
    // The file lets the loop finish. The limit of ten minutes only stops a failing run from
    // hanging for good.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 600000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 3u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

TEST_F(ProcessThreadsApi, StartFailuresAnswerTheirErrorCodes) {
    const fs::path not_executable = site() / "script";
    std::ofstream(not_executable) << "exit 0\n";
    // No execute bit is left at all, so the start is denied even to root.
    fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);
    // The cases store bare pointers from c_str(), so these strings have to be variables that
    // outlive the table.
    const std::u16string plain = core::to_utf16(not_executable.string());
    const std::u16string missing_folder = core::to_utf16((site() / "nowhere").string());
    struct Case {
        const char* name;
        const char16_t* program;
        const char16_t* folder;
        DWORD startup_flags;
        DWORD error;
    } cases[] = {
        {"relative program", u"bin\\sh", nullptr, 0, ERROR_BAD_PATHNAME},
        {"no program", nullptr, nullptr, 0, ERROR_INVALID_PARAMETER},
        {"missing program", u"/nonexistent/program", nullptr, 0, ERROR_FILE_NOT_FOUND},
        {"not executable", plain.c_str(), nullptr, 0, ERROR_ACCESS_DENIED},
        {"missing folder", u"/bin/sh", missing_folder.c_str(), 0, ERROR_DIRECTORY},
        {"standard handles not given", u"/bin/sh", nullptr, STARTF_USESTDHANDLES, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        // si is zeroed, so STARTF_USESTDHANDLES passes three null handles, which is what the last
        // case is about.
        si.dwFlags = c.startup_flags;
        PROCESS_INFORMATION pi{};
        std::u16string line = u"sh -c \"exit 0\"";
        SetLastError(0);
        EXPECT_FALSE(CreateProcessW(c.program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, c.folder, &si, &pi));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(pi.hProcess, nullptr);
    }
    // A file handle is not a process.
    HANDLE f = CreateFileW(plain.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WaitForSingleObject(f, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeProcess(f, &code));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(f);
}

// Standard handles: a pipe feeds the child's input, another collects its
// output and error; nothing else of the child reaches this process.
TEST_F(ProcessThreadsApi, StandardHandlesArePipes) {
    // One end of each pipe goes to the child and the other stays with this process.
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    ASSERT_TRUE(CreatePipe(&in_read, &in_write, nullptr, 0));
    ASSERT_TRUE(CreatePipe(&out_read, &out_write, nullptr, 0));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_read;
    si.hStdOutput = out_write;
    si.hStdError = out_write;
    PROCESS_INFORMATION pi{};
    std::u16string line = u"sh -c \"read x; echo got:$x; echo oops >&2; exit 3\"";
    ASSERT_TRUE(CreateProcessW(u"/bin/sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // The child has its own copies of these ends. If this process kept out_write open, the pipe
    // would still have a writer after the child ended and the read loop below would never finish.
    CloseHandle(in_read);
    CloseHandle(out_write);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(in_write, "secret\n", 7, &n, nullptr));
    EXPECT_EQ(n, 7u);
    CloseHandle(in_write);
    std::string output;
    char buf[256];
    while (ReadFile(out_read, buf, sizeof buf, &n, nullptr) && n > 0) output.append(buf, n);
    CloseHandle(out_read);
    // The wait comes after the output was read to its end. In the other order a child that filled
    // the pipe would block on writing while this process waited for it.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(output, "got:secret\noops\n");
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    // A handle that is no file or pipe is refused.
    ASSERT_TRUE(CreatePipe(&in_read, &in_write, nullptr, 0));
    si.hStdInput = in_read;
    si.hStdOutput = pi.hProcess;
    si.hStdError = in_write;
    SetLastError(0);
    EXPECT_FALSE(CreateProcessW(u"/bin/sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    // Writing into a pipe nobody reads any more fails instead of ending us.
    CloseHandle(in_read);
    // On Unix such a write raises SIGPIPE, which by default ends the process, so the call has to
    // keep the signal away and answer an error code.
    EXPECT_FALSE(WriteFile(in_write, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BROKEN_PIPE));
    CloseHandle(in_write);
}

}  // namespace
