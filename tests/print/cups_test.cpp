// Printing to the fax printer through a real cupsd: a private scheduler (its own configuration,
// socket, spool, cache and logs under a temporary folder) gets the backend and the queue from
// scripts/install-fax-printer; what a throw-away user prints arrives in that user's spool folder
// as the program printed it, and VN, running as that user, opens the driver window on it.
// Needs root (cupsd, useradd); skips with the reason otherwise.
#include "faxtestutil.h"
#include "testuser.h"

#include <QImage>
#include <QRect>
#include <QStringList>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace faxtest;
namespace fs = std::filesystem;

namespace {

const char Queue[] = "Varnelion-Fax";
const char SystemServerBin[] = "/usr/lib/cups";

std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

bool waitFor(const std::function<bool()> &done, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// A program started in the background with exactly the given environment; ended (SIGTERM,
// then SIGKILL) when this goes.
class Background
{
public:
    Background(const std::vector<std::string> &arguments,
               const std::vector<std::string> &environment, const std::string &output)
    {
        std::vector<char *> argv, envp;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        for (const std::string &variable : environment)
            envp.push_back(const_cast<char *>(variable.c_str()));
        envp.push_back(nullptr);
        const int log = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(log);
    }
    ~Background()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        if (!waitFor([&] { return waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, 5)) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Background(const Background &) = delete;
    Background &operator=(const Background &) = delete;

    bool isRunning() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }

private:
    pid_t m_pid = -1;
};

// A cupsd of its own: everything it reads and writes under one folder, reached only through
// its socket there. It runs backends and filters as the system's CUPS does (as lp, or as root
// for backends of mode 0700).
class PrivateCups
{
public:
    explicit PrivateCups(const std::string &folder) : m_folder(folder) { }

    std::string socket() const { return m_folder + "/cups.sock"; }
    std::string serverBin() const { return m_folder + "/bin"; }
    std::string log() const { return readText(m_folder + "/log/error_log"); }

    // Empty, or what went wrong.
    std::string start()
    {
        for (const char *folder : { "conf", "bin/backend", "spool/tmp", "cache", "state", "log" })
            fs::create_directories(m_folder + "/" + folder);
        // The system's filters and helper programs (cups-exec runs every backend), our backends.
        for (const auto &entry : fs::directory_iterator(SystemServerBin))
            if (entry.path().filename() != "backend")
                fs::create_symlink(entry.path(), fs::path(serverBin()) / entry.path().filename());
        std::ofstream(m_folder + "/conf/cups-files.conf")
                << "ServerRoot " << m_folder << "/conf\n"
                << "ServerBin " << serverBin() << "\n"
                << "DataDir /usr/share/cups\n"
                << "RequestRoot " << m_folder << "/spool\n"
                << "TempDir " << m_folder << "/spool/tmp\n"
                << "CacheDir " << m_folder << "/cache\n"
                << "StateDir " << m_folder << "/state\n"
                << "AccessLog " << m_folder << "/log/access_log\n"
                << "ErrorLog " << m_folder << "/log/error_log\n"
                << "PageLog " << m_folder << "/log/page_log\n"
                << "SystemGroup root\nUser lp\nGroup lp\n";
        std::ofstream(m_folder + "/conf/cupsd.conf")
                << "LogLevel debug\nListen " << socket() << "\n"
                << "Browsing No\nWebInterface No\nDefaultAuthType None\n"
                   "<Location />\n  Order allow,deny\n  Allow localhost\n</Location>\n"
                   "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                   "</Policy>\n";
        m_daemon = std::make_unique<Background>(
                std::vector<std::string>{ "/usr/sbin/cupsd", "-f", "-c",
                                          m_folder + "/conf/cupsd.conf", "-s",
                                          m_folder + "/conf/cups-files.conf" },
                std::vector<std::string>{ "PATH=/usr/sbin:/usr/bin:/sbin:/bin" },
                m_folder + "/log/cupsd.out");
        const bool running = waitFor(
                [&] {
                    return m_daemon->isRunning()
                            && commandOutput("lpstat -h " + socket() + " -r 2>/dev/null")
                            == "scheduler is running\n";
                },
                15);
        if (!running)
            return "cupsd did not start: " + readText(m_folder + "/log/cupsd.out") + log();
        return {};
    }

private:
    std::string m_folder;
    std::unique_ptr<Background> m_daemon;
};

// What the driver window showed, as vnprint draws it for VNPRINT_SNAPSHOT.
struct Snapshot
{
    QString title, pages;
    int topGray = -1, bottomGray = -1; // mean grey of the preview's upper and lower quarter
};

int meanGray(const QImage &image, const QRect &area)
{
    long long sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += qGray(image.pixel(x, y));
    return area.isEmpty() ? -1 : int(sum / (area.width() * area.height()));
}

Snapshot readSnapshot(const std::string &file)
{
    const QImage image(QString::fromStdString(file));
    Snapshot shot{ image.text("Title"), image.text("Pages") };
    const QStringList place = image.text("Preview").split(' ');
    if (image.isNull() || place.size() != 4)
        return shot;
    const QRect preview(place[0].toInt(), place[1].toInt(), place[2].toInt(), place[3].toInt());
    if (preview.isEmpty() || !image.rect().contains(preview))
        return shot;
    const int w = preview.width(), h = preview.height();
    shot.topGray =
            meanGray(image, QRect(preview.x() + w / 10, preview.y() + h / 8, w * 8 / 10, h / 4));
    shot.bottomGray = meanGray(
            image, QRect(preview.x() + w / 10, preview.y() + h * 5 / 8, w * 8 / 10, h / 4));
    return shot;
}

// The file in folder whose name starts with prefix and ends with suffix, if there is one.
std::optional<fs::path> findFile(const fs::path &folder, const std::string &prefix,
                                 const std::string &suffix)
{
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix))
            return entry.path();
    }
    return std::nullopt;
}

class CupsPrintingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "cupsd and the test user need root";
        for (const char *program : { "/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lp",
                                     "/usr/bin/lpstat", "/usr/bin/setpriv", "/usr/bin/ps2pdf" })
            if (access(program, X_OK) != 0)
                GTEST_SKIP() << program << " is missing (packages cups, cups-client, ghostscript)";
        if (access((std::string(SystemServerBin) + "/daemon/cups-exec").c_str(), X_OK) != 0)
            GTEST_SKIP() << "no cups-exec in " << SystemServerBin;
        ASSERT_TRUE(user.isValid()) << user.error();
        ASSERT_EQ(cups.start(), "");
        const char *source = std::getenv("VN_SOURCE_DIR");
        ASSERT_NE(source, nullptr) << "VN_SOURCE_DIR names the source tree";
        ASSERT_EQ(run(std::string(source) + "/scripts/install-fax-printer --serverbin '"
                      + cups.serverBin() + "' --server '" + cups.socket() + "' install '"
                      + VARNELION_BACKEND + "' > '" + dir.path("install.log") + "' 2>&1"),
                  0)
                << readText(dir.path("install.log"));
        installed = true;
    }
    void TearDown() override
    {
        vn.reset();
        if (installed)
            run(std::string(std::getenv("VN_SOURCE_DIR"))
                + "/scripts/install-fax-printer --server '" + cups.socket() + "' --serverbin '"
                + cups.serverBin() + "' remove >/dev/null");
    }

    // Prints file as userName with lp; returns the job number CUPS gave it (0: refused).
    int print(const std::string &userName, const std::string &file)
    {
        const std::string answer = commandOutput(TestUser::CommandAs(
                userName, "lp -h '" + cups.socket() + "' -d " + Queue + " '" + file + "'"));
        const std::string before = std::string("request id is ") + Queue + "-";
        if (!answer.starts_with(before))
            return 0;
        return std::atoi(answer.c_str() + before.size());
    }

    // VN as the user, offscreen, on the user's home folder; the driver it starts draws its
    // window into snapshots().
    void startVn()
    {
        const std::string bin = user.shared("bin");
        fs::create_directory(bin);
        // A copy everyone may run; VN starts the driver beside itself.
        fs::copy_file(VN_PROGRAM, bin + "/VN");
        fs::copy_file(VNPRINT_PROGRAM, bin + "/vnprint");
        // A port is chosen, so VN asks nothing at its first start.
        ASSERT_EQ(run(user.command("mkdir -p -m 700 ~/.local/share/varnelion ~/run ~/snapshots"
                                   " && printf '[Modem]\\nComPort=0\\n' > "
                                   "~/.local/share/varnelion/VN.INI")),
                  0);
        std::vector<std::string> environment{ "PATH=/usr/bin:/bin",
                                              "HOME=" + user.home(),
                                              "LANG=C.UTF-8",
                                              "QT_QPA_PLATFORM=offscreen",
                                              "XDG_RUNTIME_DIR=" + user.home() + "/run",
                                              "VNPRINT_SNAPSHOT=" + snapshots().string() };
        for (const char *sanitizer : { "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS" })
            if (const char *value = std::getenv(sanitizer))
                environment.push_back(std::string(sanitizer) + "=" + value);
        vn = std::make_unique<Background>(
                std::vector<std::string>{
                        "/usr/bin/setpriv", "--reuid=" + std::to_string(user.uid()),
                        "--regid=" + std::to_string(user.gid()), "--init-groups", bin + "/VN" },
                environment, dir.path("vn.out"));
    }

    fs::path spool() const { return fs::path(user.home()) / ".local/share/varnelion/print-spool"; }
    fs::path snapshots() const { return fs::path(user.home()) / "snapshots"; }
    std::optional<fs::path> snapshotOf(int job) const
    {
        return findFile(snapshots(), "job-" + std::to_string(job) + "-", ".png");
    }

    TempDir dir;
    TestUser user;
    PrivateCups cups{ dir.path("cups") };
    bool installed = false;
    std::unique_ptr<Background> vn;
};

TEST_F(CupsPrintingTest, PrintedDocumentsOpenTheDriverWindowOfTheUserWhoPrinted)
{
    // A letter of two pages, the first black in its top half, as PDF (what programs print
    // today); a memo of one page, black in its bottom half, as PostScript (older programs).
    const std::string letter = user.shared("letter.pdf"), memo = user.shared("memo.ps");
    std::ofstream(user.shared("letter.ps"))
            << "%!PS\n<< /PageSize [595 842] >> setpagedevice\n0 421 595 421 rectfill showpage\n"
               "showpage\n";
    ASSERT_EQ(run("ps2pdf '" + user.shared("letter.ps") + "' '" + letter + "'"), 0);
    std::ofstream(memo) << "%!PS\n<< /PageSize [595 842] >> setpagedevice\n0 0 595 421 rectfill "
                           "showpage\n";
    for (const std::string &file : { letter, memo })
        fs::permissions(file,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                                | fs::perms::others_read);

    // VN is not running: the job waits in the spool folder, as the program printed it.
    const int letterJob = print(user.name(), letter);
    ASSERT_GT(letterJob, 0) << cups.log();
    std::optional<fs::path> spooled;
    ASSERT_TRUE(waitFor(
            [&] {
                return (spooled =
                                findFile(spool(), "job-" + std::to_string(letterJob) + "-", ".job"))
                        .has_value();
            },
            20))
            << cups.log();
    EXPECT_EQ(readText(spooled->string()), readText(letter)) << "the queue changed the PDF";
    EXPECT_EQ(OwnerOf(*spooled), user.uid());
    EXPECT_EQ(fs::status(*spooled).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // A user without a home folder: the job is cancelled with the reason in CUPS's log, and
    // the queue goes on.
    const int nobodyJob = print("nobody", memo);
    ASSERT_GT(nobodyJob, 0) << cups.log();
    const auto refused = [&] {
        // An error line of the job's; CUPS writes the quotes of the message as \".
        std::istringstream log(cups.log());
        for (std::string line; std::getline(log, line);)
            if (line.starts_with("E ")
                && line.find("[Job " + std::to_string(nobodyJob) + "] Varnelion fax: user ")
                        != std::string::npos
                && line.find("nobody") != std::string::npos
                && line.find("has no home folder") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor(refused, 20)) << cups.log();

    // VN starts and takes the waiting job; the next job it takes while it runs.
    startVn();
    ASSERT_TRUE(waitFor([&] { return snapshotOf(letterJob).has_value(); }, 40))
            << readText(dir.path("vn.out"));
    const int memoJob = print(user.name(), memo);
    ASSERT_GT(memoJob, 0) << cups.log();
    ASSERT_TRUE(waitFor([&] { return snapshotOf(memoJob).has_value(); }, 40))
            << readText(dir.path("vn.out")) << cups.log();

    struct Expected
    {
        const char *what;
        int job;
        const char *pages;
        bool topBlack;
    };
    for (const Expected &expected :
         { Expected{ "the PDF letter", letterJob, "2 pages", true },
           Expected{ "the PostScript memo", memoJob, "1 page", false } }) {
        const Snapshot shot = readSnapshot(snapshotOf(expected.job)->string());
        EXPECT_EQ(shot.title, "Varnelion Printer Driver") << expected.what;
        EXPECT_EQ(shot.pages, expected.pages) << expected.what;
        const int black = expected.topBlack ? shot.topGray : shot.bottomGray;
        const int white = expected.topBlack ? shot.bottomGray : shot.topGray;
        EXPECT_TRUE(black >= 0 && black < 64)
                << expected.what << ": the first page, dark part " << black;
        EXPECT_GT(white, 192) << expected.what << ": the first page, light part";
    }

    // The driver removes each job it is done with; nothing in the home belongs to root.
    EXPECT_TRUE(waitFor([&] { return fs::is_empty(spool()); }, 10));
    for (const auto &entry : fs::recursive_directory_iterator(user.home()))
        EXPECT_EQ(OwnerOf(entry.path()), user.uid()) << entry.path() << " is not the user's";
}

} // namespace
