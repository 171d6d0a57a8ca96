/*
 * Tests the key sync file: a small text record of root, minor and time under the user's Documents
 * folder, and the processor's polls that turn new records into key and scale settings. The KeySync
 * fixture writes the file inside a temporary home and sets its modification time by hand, so each
 * write is a version a poll can tell from the last even within one second. The cases cover the
 * parsing rules, the 4096-byte size limit, paths that are not regular files, an empty HOME, which
 * stamps a poll applies or ignores, and the ninety-second age limit on a start-up poll. A
 * processor polls once when constructed and then on a timer.
 */
#include "processor/KeySyncFile.h"
#include "processor/ZelfinAudioProcessor.h"
#include "support/ParameterAccess.h"
#include "support/ParameterEventLog.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class KeySync : public testing::Test
{
protected:
    TemporaryHome home;
    // The location getKeySyncFile is expected to resolve to inside the temporary home.
    juce::File file = home.documents().getChildFile ("KORU-WORKS/ZEL/zel-key.txt");
    // Counts writes; each count becomes the nanosecond part of the next modification time, so
    // every version differs from the last even when size and seconds match.
    int64_t fileVersionCount = 0;

    // Rewrites the file in place (same inode) and gives it a modification
    // time a nanosecond on from the last, all within one second.
    void write (const std::string& bytes)
    {
        file.getParentDirectory().createDirectory();
        std::ofstream (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc) << bytes;
        // Access and modification times share one fixed second; only the modification time's
        // nanoseconds grow with each write.
        const timespec times[2] { { 1700000000, 0 }, { 1700000000, ++fileVersionCount } };
        ASSERT_EQ (utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
    }

    void writeRecord (int root, bool minor, int64_t time)
    {
        // Minor is written as 1 or 0 and time as the stamp, one name=value per line.
        write ("root=" + std::to_string (root) + "\nminor=" + (minor ? "1" : "0") + "\ntime=" + std::to_string (time) + "\n");
    }
};
}

TEST_F (KeySync, FileLivesInTheDocumentsFolder)
{
    EXPECT_EQ (zelfin::getKeySyncFile(), file);
}

TEST_F (KeySync, ReadsRecords)
{
    // For invalid reads the case expects root 0, minor false and time 0: a rejected record comes
    // back with its fields zeroed.
    struct Case { std::string text; bool valid; int root; bool minor; int64_t time; const char* what; };
    const Case cases[] = {
        { "root=9\nminor=1\ntime=1234\n", true, 9, true, 1234, "line feeds" },
        { "root=9\rminor=1\rtime=1234", true, 9, true, 1234, "carriage returns" },
        { "root=9\r\nminor=1\r\ntime=1234\r\n", true, 9, true, 1234, "both" },
        { "ROOT=2\nTime=55", true, 2, false, 55, "names in any case; no minor is major" },
        { "  root =  4 \n time= 9  ", true, 4, false, 9, "spaces around names and values" },
        { "root=3\nroot=5\ntime=1", true, 5, false, 1, "the last line wins" },
        { "root=3\nroot\ntime=1", false, 0, false, 0, "a bare name empties the value" },
        { "=5\nother=x\n\nroot=1\ntime=3", true, 1, false, 3, "empty names and other names are passed over" },
        { "root=1\nminor=2\ntime=3", true, 1, true, 3, "minor=2 is minor" },
        { "root=1\nminor=true\ntime=3", true, 1, false, 3, "minor=true reads as 0" },
        { "root=1\nminor=yes\ntime=3", true, 1, false, 3, "minor=yes reads as 0" },
        { "root=7.9\ntime=3", true, 7, false, 3, "reading stops at the first non-digit" },
        { "root=+3\ntime=3", true, 3, false, 3, "a sign is accepted" },
        { "root=abc\ntime=3", true, 0, false, 3, "text without a number reads as 0" },
        { "\xEF\xBB\xBFroot=6\ntime=3", true, 6, false, 3, "a UTF-8 byte order mark" },
        { "root=12\ntime=3", false, 0, false, 0, "root past B" },
        { "root=-1\ntime=3", false, 0, false, 0, "negative root" },
        { "root=1", false, 0, false, 0, "no time" },
        { "root=1\ntime=", false, 0, false, 0, "empty time" },
        { "time=3", false, 0, false, 0, "no root" },
        { "root=1\ntime=0", false, 0, false, 0, "a stamp of 0" },
        { "root=1\ntime=-7", false, 0, false, 0, "a negative stamp" },
        { "root=4294967298\ntime=3", false, 0, false, 0, "a root that would wrap to 2 in 32 bits" },
        { "root=18446744073709551618\ntime=3", false, 0, false, 0, "a root that would wrap to 2 in 64 bits" },
        { "root=1\ntime=9223372036854775807", true, 1, false, 9223372036854775807, "the largest stamp" },
        { "root=1\ntime=9223372036854775808", false, 0, false, 0, "one past the largest stamp" },
        { "root=1\ntime=100000000000000000000", false, 0, false, 0, "a stamp that would wrap positive" },
        { "root=1\nminor=99999999999999999999\ntime=3", true, 1, true, 3, "a huge minor is still not 0" },
        { "", false, 0, false, 0, "an empty file" },
    };
    // Each case rewrites the same file, so each read must pick up the new content.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        write (c.text);
        const auto r = zelfin::readKeySyncFile();
        EXPECT_EQ (r.valid, c.valid);
        EXPECT_EQ (r.root, c.root);
        EXPECT_EQ (r.minor, c.minor);
        EXPECT_EQ (r.time, c.time);
    }
}

TEST_F (KeySync, FilesOverFourKilobytesAreNeverRead)
{
    const std::string record = "root=5\ntime=77\n";
    for (const size_t size : { size_t (4096), size_t (4097) })
    {
        SCOPED_TRACE (size);
        // The record is 15 bytes and "pad=" plus the final line feed add 5, so the padding is size
        // minus 20 x's: 4076 of them for 4096 bytes.
        write (record + "pad=" + std::string (size - record.size() - 5, 'x') + "\n");
        // Confirms the boundary sits exactly between 4096 and 4097 bytes.
        ASSERT_EQ (file.getSize(), (juce::int64) size);
        EXPECT_EQ (zelfin::readKeySyncFile().valid, size <= 4096);
    }
}

TEST_F (KeySync, AnythingButARegularFileIsPassedOver)
{
    file.getParentDirectory().createDirectory();
    const auto path = file.getFullPathName().toStdString();

    // One processor for all cases; its start-up poll ran before anything existed at the path.
    ZelfinAudioProcessor p;
    struct Case { std::function<int()> make; const char* what; };
    const Case cases[] = {
        { [&] { return mkfifo (path.c_str(), 0600); }, "a FIFO, which would block a plain read" },
        { [&] { return symlink ("/dev/zero", path.c_str()); }, "a link to a device that never ends" },
        { [&] { return mkdir (path.c_str(), 0700); }, "a folder" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ (c.make(), 0);
        // No version is given for a non-regular file, and the poll below leaves keyMessageCount at
        // 0.
        EXPECT_FALSE (zelfin::getKeySyncFileVersion (file).has_value());
        EXPECT_FALSE (zelfin::readKeySyncFile().valid);
        p.pollKeySyncFile (false);
        EXPECT_EQ (p.keyMessageCount.load(), 0);
        // Each case removes what it made, since mkfifo, symlink and mkdir all fail on a path that
        // already exists.
        ASSERT_TRUE (file.isDirectory() ? file.deleteRecursively() : unlink (path.c_str()) == 0);
    }
}

TEST_F (KeySync, WithoutAHomeFolderNothingIsRead)
{
    // The framework would otherwise look for the Documents folder at the root.
    setenv ("HOME", "", 1);
    // With HOME empty the path is empty, and neither a read nor a version lookup finds anything.
    EXPECT_EQ (zelfin::getKeySyncFile().getFullPathName(), "");
    EXPECT_FALSE (zelfin::readKeySyncFile().valid);
    EXPECT_FALSE (zelfin::getKeySyncFileVersion (zelfin::getKeySyncFile()).has_value());
}

TEST_F (KeySync, TimerPollsTakeOverNewRecordsOnly)
{
    ZelfinAudioProcessor p;
    ParameterEventLog log (p);
    // Key first, then scale: the order the host must hear of them.
    const auto keyAndScaleEdits = ParameterEventLog::editsOf ({ indexOf (p, "key"), indexOf (p, "scale") });

    writeRecord (9, true, 5000);
    p.pollKeySyncFile (false);
    EXPECT_EQ (p.keyParam->load(), 9.0f);
    // Minor sets scale to 2; a major record sets it to 1, as the last test shows.
    EXPECT_EQ (p.scaleParam->load(), 2.0f);
    EXPECT_EQ (p.keyMessage, "A Minor");
    EXPECT_EQ (p.keyMessageCount.load(), 1);
    EXPECT_EQ (log.events, keyAndScaleEdits);
    // The applied stamp is kept; later polls compare new stamps against it.
    EXPECT_EQ (p.lastKeyStamp, 5000);
    p.handleAsyncUpdate();
    // With bit n for pitch class n, A minor's notes 9, 11, 0, 2, 4, 5 and 7 give 0xab5.
    EXPECT_EQ (p.getNoteMask(), 0xab5);

    struct Step { int root; bool minor; int64_t time; int count; const char* message; const char* what; };
    // count is keyMessageCount after the step; it rises only when a record is applied, and an
    // invalid record leaves the message as it was.
    const Step steps[] = {
        { 9, true, 5000, 1, "A Minor", "the same stamp rewritten: read, not applied" },
        { 2, false, 4000, 1, "A Minor", "an older stamp is ignored" },
        { 6, false, 6000, 2, "F# Major", "a newer stamp is applied" },
        { 6, false, 7000, 3, "F# Major", "the key and scale already set: applied again" },
        { 12, false, 8000, 3, "F# Major", "an invalid record" },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        log.events.clear();
        writeRecord (s.root, s.minor, s.time);
        p.pollKeySyncFile (false);
        EXPECT_EQ (p.keyMessageCount.load(), s.count);
        EXPECT_EQ (p.keyMessage, s.message);
    }

    // The last applied record named the key and scale that were set: each got
    // its edit, and the toggles are left as they are.
    p.handleAsyncUpdate();
    // Pitch classes 0 to 3 by hand, so any rewrite of the toggles by key or scale would show as a
    // different mask.
    p.setNoteMask (0x00f);
    log.events.clear();
    writeRecord (6, false, 9000);
    p.pollKeySyncFile (false);
    p.handleAsyncUpdate();
    // Both are edited even though the record names the key and scale already set.
    EXPECT_EQ (log.events, keyAndScaleEdits);
    EXPECT_EQ (p.getNoteMask(), 0x00f);

    // An unchanged file is not read again.
    log.events.clear();
    // No new write since the last poll, so the file is not read again: no edits, and the count
    // stays at 4.
    p.pollKeySyncFile (false);
    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (p.keyMessageCount.load(), 4);
}

TEST_F (KeySync, SecondRecordWithinTheSameSecondIsSeen)
{
    // Same size, same inode, same second: only the nanoseconds differ.
    ZelfinAudioProcessor p;
    writeRecord (2, false, 1000);
    p.pollKeySyncFile (false);
    // Same length as the first record, so only the nanoseconds of the modification time tell the
    // versions apart.
    writeRecord (4, false, 1001);
    p.pollKeySyncFile (false);
    EXPECT_EQ (p.keyParam->load(), 4.0f);
    EXPECT_EQ (p.keyMessageCount.load(), 2);
}

TEST_F (KeySync, StartUpRefusesRecordsOlderThanNinetySeconds)
{
    // A fixed clock in milliseconds, injected through currentTimeMs, so each record's age is
    // measured against a known value.
    constexpr int64_t now = 1'700'000'000'000;
    struct Case { int64_t time; bool applied; const char* what; };
    // Ages of 90001 ms are refused and 90000 ms accepted, so the limit includes exactly ninety
    // seconds; stamps ahead of the clock pass.
    const Case cases[] = {
        { now - 90001, false, "one millisecond too old" },
        { now - 90000, true, "just young enough" },
        { now + 5000, true, "from the future" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZelfinAudioProcessor p;     // no file yet: its own start-up poll finds nothing
        p.currentTimeMs = [] { return now; };
        writeRecord (3, true, c.time);
        // true marks a start-up poll; the timer polls elsewhere apply stamps far older than ninety
        // seconds, so the age limit holds only here.
        p.pollKeySyncFile (true);
        EXPECT_EQ (p.keyMessageCount.load(), c.applied ? 1 : 0);
        // A refused record leaves key at 0.
        EXPECT_EQ (p.keyParam->load(), c.applied ? 3.0f : 0.0f);
        EXPECT_EQ (p.lastKeyStamp, c.time) << "consumed either way";

        // Consumed: a timer poll of a new version of the same record does not apply it.
        writeRecord (3, true, c.time);
        p.pollKeySyncFile (false);
        EXPECT_EQ (p.keyMessageCount.load(), c.applied ? 1 : 0);

        // An older stamp than the one consumed stays ignored.
        writeRecord (5, false, c.time - 1);
        p.pollKeySyncFile (false);
        EXPECT_EQ (p.keyMessageCount.load(), c.applied ? 1 : 0);
        // Removed so the next case's processor finds no file at its own start-up poll.
        file.deleteFile();
    }
}

TEST_F (KeySync, NewProcessorTakesOverAFreshRecord)
{
    // Stamped with the real clock, so the record is within the age limit when the constructor
    // polls.
    writeRecord (11, false, juce::Time::currentTimeMillis());
    ZelfinAudioProcessor p;
    EXPECT_EQ (p.keyParam->load(), 11.0f);
    EXPECT_EQ (p.scaleParam->load(), 1.0f);
    EXPECT_EQ (p.keyMessage, "B Major");
    EXPECT_EQ (p.keyMessageCount.load(), 1);
    EXPECT_TRUE (p.isTimerRunning());
    // After its start-up poll the constructor leaves a 400 ms timer running for later polls.
    EXPECT_EQ (p.getTimerInterval(), 400);
}
