#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "engine/AppLog.h"
#include "engine/MirrorMemory.h"
#include "engine/RunStarter.h"
#include "engine/TaskRun.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "support/SysFault.h"
#include "support/Unprivileged.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using testsupport::makeTree;
using testsupport::pathExists;
using testsupport::readFile;

namespace {

// Runs of one task through buildPlan, as the front ends start them.
class CarryTest : public EngineFixture {
protected:
    CarryTest()
        : clock(platform::makeDateTime(2026, 2, 3, 9, 5, 7)),
          log(platform::programFolder() + AppLog::kLibraryName, nullptr, clock),
          memory(dir / "time-precisions") {
        run.setLog(&log);
        run.setSimulationDelay(std::chrono::milliseconds(0));
        policy.setFlags(0x01101111);
    }

    std::unique_ptr<FileItemList> planFor(bool forRun) {
        PlanOutcome outcome = buildPlan(task, 100, {forRun, &memory});
        EXPECT_TRUE(outcome.plan) << outcome.failure;
        return std::move(outcome.plan);
    }
    // A preview: writes nothing, judges by what was learned.
    std::vector<std::string> previewLines() { return linesOf(*planFor(false)); }
    // The plan a real run would carry out (it may learn by writing).
    std::vector<std::string> runPlanLines() { return linesOf(*planFor(true)); }

    void runOnce(bool simulate = false) {
        run.setPlan(planFor(!simulate));
        run.start(simulate);
        run.wait();
    }

    platform::FixedClock clock;
    AppLog log;
    MirrorMemory memory;
    TaskRun run;
};

ino_t inodeOf(const std::string& path) {
    struct stat st = {};
    ::lstat(path.c_str(), &st);
    return st.st_ino;
}

std::string keyOf(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string key = fd >= 0 ? platform::fileSystemKey(fd) : std::string();
    if (fd >= 0) {
        ::close(fd);
    }
    return key;
}

// A mirror on an ext4 file system with 128-byte inodes, which keeps whole
// seconds although the mount table calls it ext4. Loop-mounted, so it needs
// root.
class WholeSecondMirrorTest : public CarryTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "loop-mounting an ext4 image needs root";
        }
        const std::string image = dir / "ext4.img";
        const std::string make = "truncate -s 16M '" + image + "' && mkfs.ext4 -q -F -I 128 '" +
                                 image + "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" +
                                 mirrorDir() + "' 2>/dev/null";
        if (std::system(make.c_str()) != 0) {
            GTEST_SKIP() << "no ext4 image could be loop-mounted here (mkfs.ext4 or loop "
                            "devices missing)";
        }
        mounted = true;
        ::rmdir(mirrorPath("lost+found").c_str());
    }
    void TearDown() override {
        if (mounted) {
            ::umount2(mirrorDir().c_str(), MNT_DETACH);
        }
    }
    bool mounted = false;
};

}  // namespace

// Every main time has nanoseconds the mirror drops. Copies must not look
// changed on the next run, nor in a preview once a real run has learned what
// the file system keeps; a preview writes nothing to learn it.
TEST_F(WholeSecondMirrorTest, DroppedNanosecondsNeverCopyAgain) {
    makeTree(mainDir(), "a=1\nsub/b=2\n");
    testsupport::setWriteTime(mainPath("a"), 1700000000, 999999999);
    testsupport::setWriteTime(mainPath("sub/b"), 1700000001, 1);

    // Nothing learned and nothing written yet: the preview goes by the mount
    // table, which calls the file system ext4. The mirror stays untouched.
    makeTree(mirrorDir(), "a=1\n");
    testsupport::setWriteTime(mirrorPath("a"), 1700000000);
    EXPECT_THAT(previewLines(),
                UnorderedElementsAre("[Update file]mirror/a", "[Create directory]mirror/sub",
                                     "[Create file]mirror/sub/b"));
    EXPECT_EQ(memory.find(keyOf(mirrorDir())), std::nullopt);

    // A real run learns before its first copy, so the equal file stays.
    runOnce();
    EXPECT_EQ(run.doneCount(), 2);
    EXPECT_EQ(run.failedCount(), 0);
    EXPECT_EQ(memory.find(keyOf(mirrorDir())), std::uint64_t{10000000});
    EXPECT_THAT(runPlanLines(), IsEmpty());
    // A fresh memory read from the file serves the next preview.
    MirrorMemory reread(dir / "time-precisions");
    EXPECT_EQ(reread.find(keyOf(mirrorDir())), std::uint64_t{10000000});
    EXPECT_THAT(previewLines(), IsEmpty());

    // A real change of a second or more is still seen.
    testsupport::setWriteTime(mainPath("a"), 1700000002, 0);
    EXPECT_THAT(previewLines(), ElementsAre("[Update file]mirror/a"));
}

// A mirror folder the run makes was not there to learn from when the plan
// was made: the run learns it for the previews to come.
TEST_F(WholeSecondMirrorTest, ARunLearnsOfAMirrorItMakes) {
    task.folderList.item(0).mirror = mirrorPath("new");
    makeTree(mainDir(), "a=1\n");
    testsupport::setWriteTime(mainPath("a"), 1700000000, 5);
    runOnce(true);  // a simulation learns nothing
    EXPECT_EQ(memory.find(keyOf(mirrorDir())), std::nullopt);
    runOnce();
    EXPECT_EQ(run.failedCount(), 0);
    EXPECT_EQ(memory.find(keyOf(mirrorDir())), std::uint64_t{10000000});
    EXPECT_THAT(previewLines(), IsEmpty());
}

TEST(MirrorMemory, KeepsWhatItLearnedAcrossReadsAndIgnoresDamage) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "memory", "ext4:1 10000000\ngarbage\nvfat:2 0\n");
    MirrorMemory memory(dir / "memory");
    EXPECT_EQ(memory.find("ext4:1"), std::uint64_t{10000000});
    EXPECT_EQ(memory.find("vfat:2"), std::nullopt);
    memory.remember("tmpfs:3", 1);
    memory.remember("with blank", 1);
    MirrorMemory reread(dir / "memory");
    EXPECT_EQ(reread.find("tmpfs:3"), std::uint64_t{1});
    EXPECT_EQ(reread.find("ext4:1"), std::uint64_t{10000000});
    EXPECT_EQ(reread.find("with blank"), std::nullopt);
}

// What a run reports done is on the drive: each mirror's file system is
// flushed once at the end of a real run, and a flush that fails fails the run.
TEST_F(CarryTest, ARunFlushesEachMirrorAndAFailedFlushIsAFailure) {
    const struct {
        const char* name;
        bool simulate;
        int flushError;
        int flushes;
        int failed;
    } rows[] = {
        // Once while the folders are finished, once they are.
        {"a real run flushes its mirror", false, 0, 2, 0},
        {"a flush that fails is a failure", false, EIO, 2, 1},
        {"a simulation writes nothing and flushes nothing", true, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::removeTree(mirrorDir());
        testsupport::makeDirs(mirrorDir());
        makeTree(mainDir(), "a=1\n");
        using testsupport::Fault;
        const testsupport::SysFault flush = testsupport::SysFault::on<&testsupport::Sys::syncfs>(
            row.flushError != 0 ? Fault::fail(row.flushError) : Fault::pass());
        runOnce(row.simulate);
        EXPECT_EQ(flush.seen(), row.flushes);
        EXPECT_EQ(run.failedCount(), row.failed);
        EXPECT_EQ(run.doneCount(), 1);
        if (row.failed != 0) {
            ASSERT_EQ(run.problems().size(), 1U);
            EXPECT_THAT(run.problems()[0].reason, HasSubstr("could not be flushed"));
        }
    }
    // A run that changes nothing in the mirror waits for no flush (which
    // would wait for all that is pending on the drive); one that only gives
    // a folder back its bits still flushes.
    makeTree(mainDir(), "a=1\nd/b=2\n");
    runOnce(false);
    ASSERT_EQ(::chmod(mainPath("d").c_str(), 0750), 0);
    runOnce(false);
    {
        const testsupport::SysFault flush =
            testsupport::SysFault::on<&testsupport::Sys::syncfs>(testsupport::Fault::pass());
        runOnce(false);
        EXPECT_EQ(flush.seen(), 0);
        EXPECT_EQ(run.doneCount(), 0);
    }
    for (const std::string& folder : {mirrorPath("d"), mirrorDir()}) {
        SCOPED_TRACE(folder);
        struct stat before {};
        ASSERT_EQ(::stat(folder.c_str(), &before), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
        const testsupport::SysFault flush =
            testsupport::SysFault::on<&testsupport::Sys::syncfs>(testsupport::Fault::pass());
        runOnce(false);
        EXPECT_EQ(flush.seen(), 2);
        struct stat after {};
        ASSERT_EQ(::stat(folder.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_NE(after.st_mode & 07777, 0700U);
    }
}

// An included folder is copied with its content, entry by entry under the
// task's rules and exclusions, gets its own bits and time once its content is
// in place, and a second run plans nothing.
TEST_F(CarryTest, IncludedFoldersCarryTheirContent) {
    for (const char* spelling : {"outside/photos", "outside/photos/"}) {
        SCOPED_TRACE(spelling);
        testsupport::removeTree(mirrorDir());
        testsupport::makeDirs(mirrorDir());
        testsupport::removeTree(dir / "outside");
        makeTree(dir / "outside", "photos/a.jpg=A\nphotos/deep/b.jpg=B\nphotos/skip.tmp=x\n");
        ASSERT_EQ(::chmod((dir / "outside/photos").c_str(), 0750), 0);
        testsupport::setWriteTime(dir / "outside/photos", 1600000000, 7);
        task.include.clearFiles();
        task.include.addFile(dir / spelling);
        task.exclude.setFileTypes("tmp");
        makeTree(mainDir(), "m=1\n");

        runOnce();
        EXPECT_EQ(run.failedCount(), 0);
        const std::string copy = mirrorPath("<T_append>/photos");
        EXPECT_EQ(readFile(copy + "/a.jpg"), "A");
        EXPECT_EQ(readFile(copy + "/deep/b.jpg"), "B");
        EXPECT_FALSE(pathExists(copy + "/skip.tmp"));
        struct stat st = {};
        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750U);
        EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
        // Excluded entries show in every plan, as in the task's folders.
        EXPECT_THAT(runPlanLines(), ElementsAre("[Exclude]outside/photos/skip.tmp"));

        testsupport::writeFile(dir / "outside/photos/deep/b.jpg", "changed");
        EXPECT_THAT(runPlanLines(),
                    UnorderedElementsAre("[Update file]mirror/<T_append>/photos/deep/b.jpg",
                                         "[Exclude]outside/photos/skip.tmp"));

        // What leaves the included folder leaves its copy, as from a mirror.
        policy.setFlags(0x00101111);
        testsupport::removeTree(dir / "outside/photos/deep");
        EXPECT_THAT(runPlanLines(),
                    UnorderedElementsAre("[Delete directory]mirror/<T_append>/photos/deep",
                                         "[Delete file]mirror/<T_append>/photos/deep/b.jpg",
                                         "[Exclude]outside/photos/skip.tmp"));
        runOnce();
        EXPECT_EQ(run.failedCount(), 0);
        EXPECT_FALSE(pathExists(copy + "/deep"));
        EXPECT_EQ(readFile(copy + "/a.jpg"), "A");
        EXPECT_THAT(runPlanLines(), ElementsAre("[Exclude]outside/photos/skip.tmp"));
        policy.setFlags(0x01101111);
    }
}

namespace {

// Runs a shell command in `folder`; its standard output, or "failed".
std::string shellIn(const std::string& folder, const std::string& command) {
    const std::string line = "cd '" + folder + "' && " + command + " 2>/dev/null";
    std::string out;
    if (std::FILE* pipe = ::popen(line.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
            out.append(buffer, n);
        }
        if (::pclose(pipe) != 0) {
            return "failed";
        }
        return out;
    }
    return "failed";
}

// Every user. attribute and ACL of a tree, hex-encoded, by relative path.
std::string attributeDump(const std::string& folder) {
    return shellIn(folder,
                   "getfattr -R -h -e hex -d -m '^(user\\.|system\\.posix_acl_)' . | "
                   "grep -v '<T_append>'");
}

}  // namespace

// User attributes and ACLs (access and default) go with files and folders,
// and a change of them alone reaches the mirror without copying content.
TEST_F(CarryTest, UserAttributesAndAclsAreCarriedLikePermissionBits) {
    makeTree(mainDir(), "tagged=t\nacl=a\nshared/in=i\nplain=p\n");
    if (shellIn(mainDir(),
                "setfattr -n user.tag -v red tagged && "
                "setfattr -n user.rating -v 5 tagged && "
                "setfacl -m u:65534:r acl && "
                "setfacl -m u:65534:rwx shared && setfacl -d -m u:65534:rx shared") == "failed") {
        GTEST_SKIP() << "setfattr or setfacl missing, or the file system refuses user "
                        "attributes or ACLs";
    }
    if (shellIn(mirrorDir(),
                "touch probe && setfattr -n user.x -v 1 probe && "
                "setfacl -m u:65534:r probe && rm probe") == "failed") {
        GTEST_SKIP() << "the mirror's file system refuses user attributes or ACLs";
    }
    runOnce();
    EXPECT_EQ(run.failedCount(), 0);
    EXPECT_NE(attributeDump(mainDir()), "failed");
    EXPECT_THAT(attributeDump(mainDir()), HasSubstr("user.tag"));
    EXPECT_EQ(attributeDump(mirrorDir()), attributeDump(mainDir()));
    EXPECT_THAT(runPlanLines(), IsEmpty());

    const struct {
        const char* name;
        const char* change;  // run in main
        const char* planned;
    } rows[] = {
        {"a changed value", "setfattr -n user.tag -v blue tagged", "[Update file]mirror/tagged"},
        {"a removed attribute", "setfattr -x user.rating tagged", "[Update file]mirror/tagged"},
        {"a new attribute", "setfattr -n user.origin -v web plain", "[Update file]mirror/plain"},
        {"a removed ACL", "setfacl -b acl", "[Update file]mirror/acl"},
        {"a new ACL", "setfacl -m g:65534:rw plain", "[Update file]mirror/plain"},
        // A folder's are repaired with its bits and times, without a plan item.
        {"a folder's new attribute", "setfattr -n user.tag -v blue shared", nullptr},
        {"a folder's changed default ACL", "setfacl -d -m u:65534:rwx shared", nullptr},
        {"a folder's removed ACLs", "setfacl -b shared", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(shellIn(mainDir(), row.change), "failed");
        const std::string changed =
            row.planned != nullptr ? row.planned + std::strlen("[Update file]mirror/") : "shared";
        const ino_t before = inodeOf(mirrorPath(changed));
        if (row.planned != nullptr) {
            EXPECT_THAT(runPlanLines(), ElementsAre(row.planned));
        }
        runOnce();
        EXPECT_EQ(run.failedCount(), 0);
        EXPECT_EQ(attributeDump(mirrorDir()), attributeDump(mainDir()));
        // Carried in place: the same entry, not a new copy.
        EXPECT_EQ(inodeOf(mirrorPath(changed)), before);
        EXPECT_THAT(runPlanLines(), IsEmpty());
    }
}

// Once a run has found every attribute matching, later runs ask again only
// about entries changed since on either side: what made the difference must
// not matter. A mirror seeded by another tool, an attribute forged on the
// mirror and a changed filter all converge.
TEST_F(CarryTest, AttributesConvergeWhateverMadeTheMirror) {
    makeTree(mainDir(), "tagged=t\nplain=p\n");
    if (shellIn(mainDir(), "setfattr -n user.tag -v red tagged") == "failed" ||
        shellIn(mirrorDir(), "touch probe && setfattr -n user.x -v 1 probe && rm probe") ==
            "failed") {
        GTEST_SKIP() << "setfattr missing, or the file system refuses user attributes";
    }
    // Copied by a tool that drops attributes, before this program ever ran.
    ASSERT_NE(shellIn(mainDir(), "cp -p tagged plain '" + mirrorDir() + "'"), "failed");
    EXPECT_THAT(runPlanLines(), ElementsAre("[Update file]mirror/tagged"));
    runOnce();
    ASSERT_EQ(run.failedCount(), 0);
    EXPECT_EQ(attributeDump(mirrorDir()), attributeDump(mainDir()));
    // Change times within a run's margin of its start are always compared;
    // past it, the rows below meet entries unchanged on the side not touched.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    runOnce();
    ASSERT_EQ(run.failedCount(), 0);

    const struct {
        const char* name;
        std::function<void()> change;
        const char* planned;
    } rows[] = {
        {"an attribute forged on the mirror",
         [&] { shellIn(mirrorDir(), "setfattr -n user.tag -v forged tagged"); },
         "[Update file]mirror/tagged"},
        {"an attribute removed from the mirror",
         [&] { shellIn(mirrorDir(), "setfattr -x user.tag tagged"); },
         "[Update file]mirror/tagged"},
        {"an attribute added on main", [&] { shellIn(mainDir(), "setfattr -n user.a -v 1 plain"); },
         "[Update file]mirror/plain"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        EXPECT_THAT(runPlanLines(), ElementsAre(row.planned));
        runOnce();
        EXPECT_EQ(run.failedCount(), 0);
        EXPECT_EQ(attributeDump(mirrorDir()), attributeDump(mainDir()));
        EXPECT_THAT(runPlanLines(), IsEmpty());
    }
}

namespace {

constexpr std::uint32_t kDeleteForGood = 0x00101111;
constexpr std::uint32_t kDeleteToTrash = 0x01101111;
constexpr std::uint32_t kNoDelete = 0x00000111;

struct stat statOf(const std::string& path) {
    struct stat st = {};
    ::lstat(path.c_str(), &st);
    return st;
}

unsigned modeOf(const std::string& path) {
    return statOf(path).st_mode & 07777;
}

bool isRoot() {
    return ::geteuid() == 0;
}

// The desktop's trash of this test process, away from the real one; set
// before the first deletion to the trash reads (and caches) it.
const std::string& trashFiles() {
    static const struct Home {
        testsupport::TempDir dir;
        std::string files;
        Home() {
            ::setenv("HOME", dir.path().c_str(), 1);
            ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
            files = dir / "data/Trash/files";
        }
    } home;
    return home.files;
}

// Keeps what an update saw of the mirror while the run went on.
class Watcher : public TaskRunObserver {
public:
    std::function<void()> onEach;
    void onUpdate(const UpdateInfo*) override {
        if (onEach) {
            onEach();
        }
    }
    void onBegin() override {}
    void onEnd() override {}
    void onPause(bool) override {}
};

class FidelityTest : public EngineFixture {
protected:
    FidelityTest()
        : clock(platform::makeDateTime(2026, 2, 3, 9, 5, 7)),
          log(platform::programFolder() + AppLog::kLibraryName, nullptr, clock) {
        trashFiles();
        run.setLog(&log);
        run.attach(&watcher);
        policy.setFlags(kDeleteForGood);
    }

    void runOnce() {
        run.setPlan(plan());
        run.start(false);
        run.wait();
    }

    std::vector<std::string> repairs() {
        std::vector<std::string> lines;
        const auto list = plan();
        for (const std::string& path : list->pairs.at(0).folderRepairs) {
            lines.push_back(path.substr(dir.path().size() + 1));
        }
        return lines;
    }

    // Runs `body` as nobody over a test folder nobody owns; as an ordinary
    // user, as that user. `body` returns an empty text or what went wrong.
    void asNobody(const std::function<std::string()>& body, bool chownAll = true) {
        ::chmod(dir.path().c_str(), 0755);
        const std::string own = "chown -R 65534:65534 '" + dir.path() + "'";
        if (isRoot() && chownAll) {
            ASSERT_EQ(std::system(own.c_str()), 0);
        }
        const int status = testsupport::runUnprivileged([&] {
            const std::string failed = body();
            std::fprintf(stderr, "%s\n", failed.c_str());
            return failed.empty() ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
    }

    std::string failures() {
        std::string text;
        for (const RunProblem& each : run.problems()) {
            text += each.path + ": " + each.reason + "\n";
        }
        return text;
    }

    platform::FixedClock clock;
    AppLog log;
    Watcher watcher;
    TaskRun run;
};

// Privacy: a row builds main (and maybe a first mirror), runs, and checks.
struct PrivacyCase {
    const char* name;
    bool rootOnly;  // owners are carried only as root
    std::string (*scenario)(FidelityTest& test);
};

class Privacy : public FidelityTest,
                public ::testing::WithParamInterface<std::tuple<PrivacyCase, bool>> {
public:
    using FidelityTest::mainPath;
    using FidelityTest::mirrorPath;
    using FidelityTest::planLines;
    using FidelityTest::runOnce;
    using FidelityTest::task;
    Task& theTask() { return task; }
    TaskRun& theRun() { return run; }
};

std::string expectMode(const std::string& path, unsigned want) {
    const unsigned have = modeOf(path);
    if (have == want) {
        return {};
    }
    char text[128];
    std::snprintf(text, sizeof text, " is %04o, not %04o", have, want);
    return path + text;
}

const PrivacyCase kPrivacy[] = {
    {"MirrorRootTakesMainsBits", false,
     [](FidelityTest& t) {
         auto& test = static_cast<Privacy&>(t);
         makeTree(test.mainPath(""), "f=1\n");
         ::chmod(test.mainPath("").c_str(), 0700);
         testsupport::removeTree(test.mirrorPath(""));
         test.runOnce();
         return expectMode(test.mirrorPath(""), 0700);
     }},
    {"FolderMadeForAnExcludedFoldersContentTakesMainsBits", false,
     [](FidelityTest& t) {
         auto& test = static_cast<Privacy&>(t);
         makeTree(test.mainPath(""), ".ssh/id_rsa=key\n");
         ::chmod(test.mainPath(".ssh/id_rsa").c_str(), 0600);
         ::chmod(test.mainPath(".ssh").c_str(), 0750);
         test.theTask().exclude.setFileAttrs("HIDDEN");
         test.runOnce();
         if (readFile(test.mirrorPath(".ssh/id_rsa")) != "key") {
             return std::string("the excluded folder's content was not copied");
         }
         return expectMode(test.mirrorPath(".ssh"), 0750) +
                expectMode(test.mirrorPath(".ssh/id_rsa"), 0600);
     }},
    {"ModeChangesAloneAreCarriedInPlace", false,
     [](FidelityTest& t) {
         auto& test = static_cast<Privacy&>(t);
         makeTree(test.mainPath(""), "secret=s\nrun.sh=r\n");
         ::chmod(test.mainPath("secret").c_str(), 0644);
         ::chmod(test.mainPath("run.sh").c_str(), 0644);
         test.runOnce();
         const ino_t inode = statOf(test.mirrorPath("secret")).st_ino;
         ::chmod(test.mainPath("secret").c_str(), 0600);
         ::chmod(test.mainPath("run.sh").c_str(), 0755);
         if (testing::Matches(UnorderedElementsAre(
                 "[Update file]mirror/secret", "[Update file]mirror/run.sh"))(test.planLines()) ==
             false) {
             return std::string("the plan does not show two updates");
         }
         test.runOnce();
         std::string failed = expectMode(test.mirrorPath("secret"), 0600) +
                              expectMode(test.mirrorPath("run.sh"), 0755);
         if (statOf(test.mirrorPath("secret")).st_ino != inode) {
             failed += " the file was replaced, not changed in place";
         }
         return failed;
     }},
    {"SetgidFolderKeepsItsBits", false,
     [](FidelityTest& t) {
         auto& test = static_cast<Privacy&>(t);
         makeTree(test.mainPath(""), "shared/f=1\n");
         ::chmod(test.mainPath("shared").c_str(), 02750);
         test.runOnce();
         return expectMode(test.mirrorPath("shared"), 02750);
     }},
    {"OwnerChangesAloneAreCarried", true,
     [](FidelityTest& t) {
         auto& test = static_cast<Privacy&>(t);
         makeTree(test.mainPath(""), "f=1\nd/\n");
         test.runOnce();
         const ino_t inode = statOf(test.mirrorPath("f")).st_ino;
         EXPECT_EQ(::lchown(test.mainPath("f").c_str(), 65534, 65534), 0);
         EXPECT_EQ(::lchown(test.mainPath("d").c_str(), 65534, 65534), 0);
         test.runOnce();
         const struct stat file = statOf(test.mirrorPath("f"));
         const struct stat folder = statOf(test.mirrorPath("d"));
         return file.st_uid == 65534 && file.st_gid == 65534 && file.st_ino == inode &&
                        folder.st_uid == 65534 && folder.st_gid == 65534
                    ? std::string()
                    : std::string("owners were not carried in place");
     }},
};

TEST_P(Privacy, MirrorIsNeverWiderThanMain) {
    const auto& [row, nobody] = GetParam();
    if (row.rootOnly && (!isRoot() || nobody)) {
        GTEST_SKIP() << "owners are carried only when running as root";
    }
    const auto body = [&] {
        std::string failed = row.scenario(*this);
        if (run.failedCount() != 0) {
            failed += " failed items: " + failures();
        }
        for (const std::string& line : planLines()) {
            if (!line.starts_with("[Exclude]")) {
                failed += " a second run still plans " + line;
            }
        }
        return failed;
    };
    if (nobody) {
        asNobody(body);
    } else {
        EXPECT_EQ(body(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Fidelity, Privacy,
                         ::testing::Combine(::testing::ValuesIn(kPrivacy), ::testing::Bool()),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) +
                                    (std::get<1>(row.param) ? "AsNobody" : "");
                         });

TEST_F(FidelityTest, FoldersAreOwnerOnlyUntilTheirContentIsDone) {
    makeTree(mainDir(), "d/e/f=1\n");
    ::chmod(mainDir().c_str(), 0755);
    ::chmod(mainPath("d").c_str(), 0755);
    ::chmod(mainPath("d/e").c_str(), 0755);
    testsupport::removeTree(mirrorDir());
    std::mutex seenMutex;
    std::vector<std::string> wide;
    watcher.onEach = [&] {
        for (const char* each : {"", "d", "d/e"}) {
            const std::string path = mirrorPath(each);
            if (pathExists(path) && (modeOf(path) & 077) != 0) {
                std::lock_guard<std::mutex> lock(seenMutex);
                wide.push_back(path);
            }
        }
    };
    runOnce();
    EXPECT_EQ(run.failedCount(), 0) << failures();
    EXPECT_THAT(wide, IsEmpty());
    EXPECT_EQ(modeOf(mirrorDir()), 0755u);
    EXPECT_EQ(modeOf(mirrorPath("d/e")), 0755u);
}

// Folders a killed run left wrong (made by hand here) are found by the next
// plan without an item of their own, and repaired by the run.
struct RepairCase {
    const char* name;
    bool rootOnly;
    const char* folder;  // beneath main and mirror
    void (*breakIt)(const std::string& mirrorFolder);
};

const RepairCase kRepairs[] = {
    {"LeftOwnerOnly", false, "a", [](const std::string& p) { ::chmod(p.c_str(), 0700); }},
    {"LeftWithTheRunsDate", false, "a/b",
     [](const std::string& p) { ::utimensat(AT_FDCWD, p.c_str(), nullptr, 0); }},
    {"ReadOnlyFolderLeftWritable", false, "ro",
     [](const std::string& p) { ::chmod(p.c_str(), 0755); }},
    {"LeftOwnedByRoot", true, "a",
     [](const std::string& p) { EXPECT_EQ(::lchown(p.c_str(), 0, 0), 0); }},
};

class FolderRepair : public FidelityTest, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(FolderRepair, NextRunRepairsWhatAKilledRunLeft) {
    const RepairCase& row = GetParam();
    if (row.rootOnly && !isRoot()) {
        GTEST_SKIP() << "owners are compared only when running as root";
    }
    makeTree(mainDir(), "a/b/f=1\nro/g=2\n");
    ::chmod(mainPath("ro").c_str(), 0555);
    ::chmod(mainPath("a").c_str(), 0750);
    if (isRoot()) {
        ASSERT_EQ(::lchown(mainPath("a").c_str(), 65534, 65534), 0);
    }
    for (const char* folder : {"a/b", "a", "ro"}) {
        testsupport::setWriteTime(mainPath(folder), 1600000000, 123456789);
    }
    runOnce();
    ASSERT_EQ(run.failedCount(), 0) << failures();
    ASSERT_THAT(repairs(), IsEmpty());

    row.breakIt(mirrorPath(row.folder));
    EXPECT_THAT(planLines(), IsEmpty());
    EXPECT_THAT(repairs(), ElementsAre(std::string("mirror/") + row.folder));
    runOnce();
    EXPECT_EQ(run.failedCount(), 0) << failures();
    const struct stat want = statOf(mainPath(row.folder));
    const struct stat have = statOf(mirrorPath(row.folder));
    EXPECT_EQ(have.st_mode, want.st_mode);
    EXPECT_EQ(have.st_uid, want.st_uid);
    EXPECT_EQ(have.st_mtim.tv_sec, want.st_mtim.tv_sec);
    EXPECT_EQ(have.st_mtim.tv_nsec, want.st_mtim.tv_nsec);
    EXPECT_THAT(repairs(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Fidelity, FolderRepair, ::testing::ValuesIn(kRepairs),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(FidelityTest, AFolderThatCannotBeRepairedIsAFailure) {
    if (!isRoot()) {
        GTEST_SKIP() << "needs a mirror folder owned by another user";
    }
    makeTree(mainDir(), "d/f=1\n");
    makeTree(mirrorDir(), "d/f=1\n");
    ::chmod(mainPath("d").c_str(), 0750);
    testsupport::setWriteTime(mainPath("d/f"), 1600000000);
    testsupport::setWriteTime(mirrorPath("d/f"), 1600000000);
    const std::string own = "chown -R 65534:65534 '" + dir.path() + "' && chown 0:0 '" +
                            mirrorPath("d") + "' && chmod 0755 '" + mirrorPath("d") + "'";
    ASSERT_EQ(std::system(own.c_str()), 0);
    asNobody(
        [&] {
            runOnce();
            const auto problems = run.problems();
            return run.failedCount() == 1 && problems.size() == 1 &&
                           problems[0].path == mirrorPath("d")
                       ? std::string()
                       : "expected one failure for mirror/d: " + failures();
        },
        false);
}

// Type changes: an entry facing one of the other kind is replaced under the
// policy's delete rule, or skipped with the reason.
struct TypeCase {
    const char* name;
    const char* main;
    const char* mirror;  // links relative to the mirror folder
    std::uint32_t flags;
    std::vector<std::string> plan;
    const char* file;     // a mirror file to read afterwards, relative
    const char* content;  // what it must hold
};

const TypeCase kTypes[] = {
    {"FolderFacingFile",
     "x/a=new\n",
     "x=old\n",
     kDeleteForGood,
     {"[Delete file]mirror/x", "[Create directory]mirror/x", "[Create file]mirror/x/a"},
     "x/a",
     "new"},
    {"FolderFacingFileToTrash",
     "x/a=new\n",
     "x=old\n",
     kDeleteToTrash,
     {"[Delete file]mirror/x", "[Create directory]mirror/x", "[Create file]mirror/x/a"},
     "x/a",
     "new"},
    {"FileFacingFolder",
     "y=new\n",
     "y/b=old\ny/c/d=old\n",
     kDeleteForGood,
     {"[Delete directory]mirror/y", "[Create file]mirror/y"},
     "y",
     "new"},
    {"FolderFacingLinkToAnIdenticalFolderOutside",
     "d/f=same\n",
     "d->../outside\n",
     kDeleteForGood,
     {"[Delete file]mirror/d", "[Create directory]mirror/d", "[Create file]mirror/d/f"},
     "d/f",
     "same"},
    {"NoDeleteRuleSkipsWithTheReason",
     "x/a=new\n",
     "x=old\n",
     kNoDelete,
     {"[Skip]main/x"},
     "x",
     "old"},
};

class TypeChange : public FidelityTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypeChange, Converges) {
    const TypeCase& row = GetParam();
    makeTree(dir.path(), "outside/f=same\n");
    testsupport::setWriteTime(dir / "outside/f", 1600000000);
    makeTree(mainDir(), row.main);
    if (pathExists(mainPath("d/f"))) {
        testsupport::setWriteTime(mainPath("d/f"), 1600000000);
    }
    makeTree(mirrorDir(), row.mirror);
    policy.setFlags(row.flags);
    EXPECT_EQ(planLines(), row.plan);
    runOnce();
    EXPECT_EQ(run.failedCount(), 0) << failures();
    EXPECT_EQ(readFile(mirrorPath(row.file)), row.content);
    EXPECT_EQ(readFile(dir / "outside/f"), "same");
    if (row.flags == kNoDelete) {
        EXPECT_EQ(run.skippedCount(), 1);
        EXPECT_THAT(run.problems().at(0).reason, ::testing::HasSubstr("does not delete"));
        EXPECT_EQ(planLines(), row.plan);
    } else {
        EXPECT_THAT(planLines(), IsEmpty());
    }
    if (row.flags == kDeleteToTrash) {
        EXPECT_EQ(readFile(trashFiles() + "/x"), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(Fidelity, TypeChange, ::testing::ValuesIn(kTypes),
                         [](const auto& row) { return std::string(row.param.name); });

// Excluded entries are never deleted, so a mirror folder holding some cannot
// give way to main's file: one failure says why, and nothing is touched.
TEST_F(FidelityTest, AFolderHoldingExcludedEntriesIsNotReplaced) {
    makeTree(mainDir(), "x=new\n");
    makeTree(mirrorDir(), "x/keep.tmp=kept\nx/other=old\n");
    policy.setFlags(kDeleteForGood);
    task.exclude.setFileTypes("tmp");
    EXPECT_EQ(planLines(), std::vector<std::string>{"[Skip]main/x"});
    runOnce();
    EXPECT_EQ(run.failedCount(), 1);
    ASSERT_FALSE(run.problems().empty());
    EXPECT_THAT(run.problems().at(0).reason, HasSubstr("excluded entries are kept"));
    EXPECT_EQ(readFile(mirrorPath("x/keep.tmp")), "kept");
    EXPECT_EQ(readFile(mirrorPath("x/other")), "old");
}

}  // namespace
