#pragma once

// The program's gateway to its files: one virtual file system (PhysFS) over the work
// directory, the user/write directory and mounted packages; finished downloads of the HTTP
// client; the self-updater and the launcher check.
//
// Threads: start-up calls run on the main thread before any other thread exists; afterwards
// scripts call in on the logic-and-draw thread. Reads, tests and resolvePath may be called from
// any thread (PhysFS serialises itself). No lock of its own.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/resources/filestream.h"

// The bytes of one finished download (the response text of the HTTP client's result).
using DownloadedFilePtr = std::shared_ptr<const std::string>;

class ResourceManager
{
public:
    // Services of higher layers, installed by them at start-up. Every one may be left empty.
    struct Hooks
    {
        // Lua engine: directory of the innermost running script ("" when none runs or when
        // called off the Lua thread). Relative paths resolve against it.
        std::function<std::string()> currentScriptDir;
        // Graphics: true when the calling thread has a draw pool selected (relative paths then
        // resolve against the root).
        std::function<bool()> drawPoolSelected;
        // Application: organization and compact names of the per-user directory and of the
        // last work-directory candidate. Defaults when unset: "" and "lumaris".
        std::function<std::string()> organizationName;
        std::function<std::string()> compactName;
        // Web client: the store of finished downloads, looked up by name (no leading "/").
        std::function<DownloadedFilePtr(const std::string& name)> downloadLookup;
    };

    // Directories and search path.
    void init(const char* argv0);
    void terminate();
    bool discoverWorkDir(const std::string& checkFile);
    std::string getBaseDir();
    const std::string& getWorkDir() const { return m_workDir; }
    std::string getUserDir();
    const std::string& getWriteDir() const { return m_writeDir; }
    bool setupUserWriteDir(const std::string& appWriteDirName);
    bool setWriteDir(const std::string& path, bool create = false);
    bool addSearchPath(const std::string& path, bool pushFront = false);
    bool removeSearchPath(const std::string& path);
    std::deque<std::string> getSearchPaths() const { return m_searchPaths; }
    void setUserDirOverride(const std::string& dir) { m_userDirOverride = dir; }
    const std::string& getUserDirOverride() const { return m_userDirOverride; }
    const std::filesystem::path& getExecutablePath() const { return m_executablePath; }
    void setExecutablePath(const std::filesystem::path& path) { m_executablePath = path; }

    // Paths and file access.
    std::string resolvePath(std::string_view path);
    bool fileExists(const std::string& path);
    bool directoryExists(const std::string& path);
    bool fileExistsInWorkDir(const std::string& path);
    std::string validateWorkDirPath(const std::string& path);
    std::string getRealDir(const std::string& path);
    std::string getRealPath(const std::string& path);
    std::string getFileName(const std::string& path);
    int64_t getFileTime(const std::string& path);
    bool isFileType(std::string_view name, std::string_view type);
    std::string guessFilePath(const std::string& name, std::string_view type);

    std::string readFileContents(const std::string& path);
    std::string readFileContentsFromWorkDir(const std::string& path);
    void readFileStream(const std::string& path, std::iostream& out);
    FileStreamPtr openFile(const std::string& path);
    FileStreamPtr createFile(const std::string& name);

    bool makeDir(const std::string& name);
    bool deleteFile(const std::string& path);
    bool makeDirectories(const std::string& directory);
    // Writes through a temporary file renamed into place: a failed write never leaves a
    // truncated file behind.
    bool writeFileBuffer(const std::string& name, const void* bytes, uint32_t size, bool createParents);
    bool writeFileContents(const std::string& name, const std::string& contents);
    bool writeFileContentsToWorkDir(const std::string& name, const std::string& contents);
    std::vector<std::string> listDirectoryFiles(const std::string& directory, bool fullPath = false, bool raw = false,
                                                bool recursive = false);

    // Packages and native directories.
    void searchAndAddPackages(const std::string& packagesDir, const std::string& packageExt);
    std::vector<std::string> getDirectoryFiles(const std::string& directory, bool namesOnly, bool recursive);
    std::vector<std::string> walkDirectory(const std::filesystem::path& directory, bool namesOnly, bool recursive);

    // Downloads and archives.
    static std::string normalizePath(std::string_view path);
    DownloadedFilePtr getDownloadedFile(const std::string& name);
    bool writeDownloadedFile(const std::string& name, const std::string& destination, bool decompress);
    bool writeDownloadedFileToWorkDir(const std::string& name, const std::string& destination, bool decompress);
    bool extractDownloadedArchive(const std::string& name, const std::string& destination, const std::string& prefix,
                                  bool strip);
    bool extractDownloadedArchiveToWorkDir(const std::string& name, const std::string& destination,
                                           const std::string& prefix, bool strip);
    bool extractDownloadedZip(const std::string& name, const std::string& destination, const std::string& prefix,
                              bool strip)
    {
        return extractDownloadedArchive(name, destination, prefix, strip);
    }
    static std::string resolveArchiveEntryPath(std::string entryPath, std::string prefix, bool strip);
    static bool decompressLzma(std::string_view input, std::string& output, uint64_t outputLimit = MaxLzmaOutput);
    std::string createArchive(const std::map<std::string, std::string>& files);
    std::map<std::string, std::string> decompressArchive(const std::string& bytes);

    // Self-updater, checksums, launcher check.
    std::string fileChecksum(const std::string& path);
    std::string selfChecksum();
    std::map<std::string, std::string> filesChecksums(const std::vector<std::string>& paths = {});
    std::string fileSha256(const std::string& path);
    std::string fileSha256InWorkDir(const std::string& path);
    // expectedSha256: path (as in paths) -> lower-case hex digest; a file with a digest that
    // does not match is not written.
    void updateFiles(const std::set<std::string>& paths, const std::map<std::string, std::string>& expectedSha256 = {});
    void updateExecutable(std::string name, const std::string& expectedSha256 = {});
    bool launcherCheck(const std::vector<std::string>& args);
    static std::string executableFamilyName(const std::filesystem::path& file);

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    Hooks& hooks() { return m_hooks; }

    // Bumped by every terminate(): PhysFS handles from an earlier session are gone.
    static uint64_t fileSystemSession();

    // Size limits that keep crafted downloads from exhausting memory or disk.
    static constexpr uint64_t MaxLzmaOutput = 268435456;        // 256 MiB of decoded output
    static constexpr uint64_t MaxLzmaDecoderMemory = 134217728; // 128 MiB of decoder state
    static constexpr uint64_t MaxArchiveEntrySize = 268435456;  // 256 MiB per extracted file
    void setArchiveEntrySizeLimit(uint64_t bytes) { m_archiveEntryLimit = bytes; }

private:
    DownloadedFilePtr lookupDownload(std::string_view name);
    std::string scriptDir();
    template<typename F>
    bool withWorkDirAsWriteDir(F&& body);
    void restoreWriteDir(const std::string& saved);
    bool writeNewExecutable(const std::string& name, const std::string& expectedSha256, std::string& error);

    std::string m_workDir;
    std::string m_writeDir;
    std::string m_userDirOverride;
    std::filesystem::path m_executablePath;
    std::deque<std::string> m_searchPaths;
    uint64_t m_archiveEntryLimit = MaxArchiveEntrySize;

    std::string m_userDir;
    bool m_userDirKnown = false;

    std::map<std::string, std::string> m_checksumCache;
    std::string m_selfChecksum;

    Hooks m_hooks;
};

extern ResourceManager g_resources;
