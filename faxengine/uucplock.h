#pragma once

#include <string>

// UUCP lock files as mgetty, efax and HylaFAX use them: "LCK..<device>" in the lock folder,
// holding the owner's process id as ten ASCII characters and a line feed. A lock whose process
// no longer exists is stale and is removed.
class UucpLock
{
public:
    enum class Result { Locked, HeldByOther, NoLockFolder, Failed };

    UucpLock() = default;
    ~UucpLock() { release(); }
    UucpLock(const UucpLock &) = delete;
    UucpLock &operator=(const UucpLock &) = delete;

    // The lock file name for a device path: "/dev/ttyS0" gives "LCK..ttyS0", "/dev/pts/3" gives
    // "LCK..pts_3" (a lock name holds no slash).
    static std::string lockFileName(const std::string &devicePath);

    // Takes the lock for the device in the folder. HeldByOther names a living owner;
    // NoLockFolder means the folder does not exist (no lock is then taken).
    Result acquire(const std::string &folder, const std::string &devicePath);
    // Removes the lock file when this object holds it.
    void release();

    bool held() const { return !m_path.empty(); }
    const std::string &path() const { return m_path; }
    // Process id of the other owner after HeldByOther; errno text after Failed.
    int ownerPid() const { return m_ownerPid; }
    const std::string &errorText() const { return m_error; }

    // Process id read from a lock file (ASCII or the old 4-byte binary form); 0 when unreadable.
    static int readPid(const std::string &path);

private:
    std::string m_path;
    std::string m_error;
    int m_ownerPid = 0;
};
