// The CUPS backend "varnelion": puts each job of the queue Varnelion-Fax into its owner's print
// spool folder (~/.local/share/varnelion/print-spool/), where VN picks it up and opens the fax
// printer driver's window for it.
//
// CUPS runs backends as root when their file is not readable by others (mode 0700). This one
// uses that only to look the owner up and take on the owner's identity; it never writes as
// root. Jobs of users it does not know, of users without a home folder (like nobody) and of root
// are cancelled with an error in the job's log. A job larger than the limit is cancelled and
// leaves nothing behind.
//
// Arguments as CUPS gives them: job-id user title copies options [file]; no arguments lists
// the device.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exit codes of CUPS backends.
constexpr int BackendOk = 0;
constexpr int BackendCancel = 5; // cancel this job, keep the queue going

constexpr long long DefaultLimit = 200LL * 1024 * 1024;

int cancelJob(const std::string &why)
{
    std::fprintf(stderr, "ERROR: Varnelion fax: %s\n", why.c_str());
    return BackendCancel;
}

std::string systemError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

bool digitsOnly(const char *text)
{
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// Takes on the user's identity for good (groups too); false when that is not possible.
bool becomeUser(const passwd &user)
{
    if (geteuid() != 0)
        return getuid() == user.pw_uid; // run by the user itself (tests, a backend not 0700)
    if (initgroups(user.pw_name, user.pw_gid) != 0 || setgid(user.pw_gid) != 0
        || setuid(user.pw_uid) != 0)
        return false;
    // No way back.
    return setuid(0) != 0 && getuid() == user.pw_uid && geteuid() == user.pw_uid;
}

// Makes each missing folder of path (owner only), as the current user.
bool makeFolders(const std::string &path)
{
    for (std::size_t at = 1; at != std::string::npos;) {
        at = path.find('/', at + 1);
        const std::string folder = path.substr(0, at);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

long long sizeLimit()
{
    const char *text = std::getenv("VARNELION_SPOOL_LIMIT");
    if (text && digitsOnly(text))
        return std::atoll(text);
    return DefaultLimit;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 1) {
        std::puts("direct varnelion \"Varnelion Fax\" \"Varnelion Fax\"");
        return BackendOk;
    }
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return 1;
    }
    const char *jobId = argv[1];
    const char *userName = argv[2];
    if (!digitsOnly(jobId))
        return cancelJob("the job number is not a number");

    errno = 0;
    const passwd *found = getpwnam(userName);
    if (!found)
        return cancelJob(std::string("unknown user \"") + userName
                         + "\"; only jobs of users "
                           "of this computer can be faxed");
    const passwd user = *found;
    if (user.pw_uid == 0)
        return cancelJob("jobs of root are not faxed; print as the user who sends the fax");
    struct stat home;
    if (!user.pw_dir || user.pw_dir[0] != '/' || stat(user.pw_dir, &home) != 0
        || !S_ISDIR(home.st_mode))
        return cancelJob(std::string("user \"") + userName + "\" has no home folder"
                         + (user.pw_dir ? std::string(" (") + user.pw_dir + ")" : std::string())
                         + "; print as a user who has one");

    // The job's file is opened before giving up root: CUPS's spool file is not the user's.
    int input = STDIN_FILENO;
    if (argc == 7) {
        input = open(argv[6], O_RDONLY | O_CLOEXEC);
        if (input < 0)
            return cancelJob(systemError("cannot read the job"));
    }
    if (!becomeUser(user))
        return cancelJob(std::string("cannot act as user \"") + userName + "\"");

    const std::string folder = std::string(user.pw_dir) + "/.local/share/varnelion/print-spool";
    if (!makeFolders(folder))
        return cancelJob(systemError("cannot make " + folder));
    const std::string base = folder + "/job-" + jobId + "-" + std::to_string(getpid());
    const std::string part = base + ".part";
    const int output =
            open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (output < 0)
        return cancelJob(systemError("cannot write " + part));

    const long long limit = sizeLimit();
    long long total = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(input, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || (total += got) > limit) {
            const std::string why = got < 0
                    ? systemError("cannot read the job")
                    : "the job is larger than " + std::to_string(limit / (1024 * 1024)) + " MB";
            close(output);
            unlink(part.c_str());
            return cancelJob(why);
        }
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(output, buffer + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                const std::string why = systemError("cannot write " + part);
                close(output);
                unlink(part.c_str());
                return cancelJob(why);
            }
            done += put;
        }
        std::fprintf(stderr, "DEBUG: Varnelion fax: %lld bytes\n", total);
    }
    if (fsync(output) != 0 || close(output) != 0
        || rename(part.c_str(), (base + ".job").c_str()) != 0) {
        const std::string why = systemError("cannot finish " + part);
        unlink(part.c_str());
        return cancelJob(why);
    }
    std::fprintf(stderr, "INFO: Varnelion fax: job handed to Varnelion\n");
    return BackendOk;
}
