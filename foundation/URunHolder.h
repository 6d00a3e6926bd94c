#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <utility>

namespace qm {

// What one run reads of its files, made once and handed to every reader of the run: the text of
// its session file (every option model, the logon, the checks of the command line read it) and
// each item's opened source (a parsed document, a line count, a workbook), shared by the item's
// preparation and its rows. Nothing is checked against the file on disk: a run reads a file as
// it found it first, and the next run, with a holder of its own, reads it again.
//
// A holder made with Current::Yes is the process's current one until it ends (a holder made
// while another is current takes its place and gives it back); readers that are given no
// holder ask for the current one, and without one read the file themselves. A page of the
// window keeps a holder of its own and hands it to its readers. Safe from any thread (a page
// reads on a worker, a run on another); what it holds is used by one thread at a time.
class TRunHolder {
public:
    enum class TCurrent { No, Yes };
    explicit TRunHolder(TCurrent current = TCurrent::Yes);
    ~TRunHolder();
    TRunHolder(const TRunHolder&) = delete;
    TRunHolder& operator=(const TRunHolder&) = delete;

    // The innermost holder made with TCurrent::Yes that still lives; none: nullptr.
    static TRunHolder* Current();
    // A new current holder when there is none, else nullptr: a step that reads a file many times
    // (a session's option models, a run from the window) holds it while it lives, and within a
    // command-line run uses the run's.
    static std::unique_ptr<TRunHolder> UnlessCurrent();

    // What the holder has of the file as a T; nullptr when nothing.
    template <class T>
    std::shared_ptr<T> Find(const std::string& fileName) {
        return std::static_pointer_cast<T>(FindAny(typeid(T), fileName));
    }
    // What the holder has of the file as a T, or what open makes, which the holder then keeps
    // (open's error passes and leaves nothing kept). Two threads asking at once may both open.
    template <class T>
    std::shared_ptr<T> Get(const std::string& fileName, const std::function<std::shared_ptr<T>()>& open) {
        if (auto held = Find<T>(fileName)) return held;
        std::shared_ptr<T> opened = open();
        Keep<T>(fileName, opened);
        return opened;
    }
    template <class T>
    void Keep(const std::string& fileName, std::shared_ptr<T> value) {
        KeepAny(typeid(T), fileName, std::move(value));
    }
    // Forgets what the holder has of the file, of every kind: the next reader opens it again.
    void Drop(const std::string& fileName);
    // Notes how the file stands on disk now (UFileUtil::SettledFileStamp), before a reader opens
    // it: a holder that outlives its read (a page's, handed to the run the page starts) can then
    // tell whether what it keeps is still the file.
    void NoteStamp(const std::string& fileName);
    // What NoteStamp noted of the file; empty when nothing, or when the file had changed within a
    // time stamp's tick then (a rewrite in that tick would leave the same stamp).
    std::string NotedStamp(const std::string& fileName) const;
    // Forgets what the holder keeps of every file that may no longer be as it was read: changed
    // or gone since its stamp was noted, noted within a tick of a change, or never noted.
    void DropChanged();
    // How many things the holder keeps.
    std::size_t Count() const;

private:
    std::shared_ptr<void> FindAny(std::type_index type, const std::string& fileName) const;
    void KeepAny(std::type_index type, const std::string& fileName, std::shared_ptr<void> value);

    mutable std::mutex lock_;
    // By kind and absolute file name: names that differ in letter case are different files here.
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> held_;
    std::map<std::string, std::string> stamps_;  // by absolute file name (NoteStamp)
    TRunHolder* previous_ = nullptr;
    bool current_ = false;
};

}  // namespace qm
