#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace qm {

// The user's crontab as one text.
class TCrontab {
public:
    virtual ~TCrontab() = default;
    // The whole text; empty when the user has none.
    virtual std::string Read() = 0;
    // Replaces the whole text.
    virtual void Write(const std::string& text) = 0;

    // The `crontab` command, or the plain file that $QM_CRONTAB_FILE names
    // (so that a test of the whole program never reaches the real crontab).
    static std::unique_ptr<TCrontab> Default();
};

// `crontab -l` and `crontab -`, found on PATH and run without a shell. Both
// raise "The crontab command is not available: install the cron package."
// when there is no such command.
class TCommandCrontab : public TCrontab {
public:
    std::string Read() override;
    void Write(const std::string& text) override;
};

// A plain file standing in for the crontab; a missing file is empty.
class TFileCrontab : public TCrontab {
public:
    explicit TFileCrontab(std::string fileName) : fileName_(std::move(fileName)) {}
    std::string Read() override;
    void Write(const std::string& text) override;

private:
    std::string fileName_;
};

// Lines of the crontab that belong to one task end with its marker.
namespace UCrontabText {
// "# quillmoor-task <id>".
std::string TaskMarker(std::string_view id);
// The text without the task's lines and with `lines` (each ending in a line
// feed) where the first of them stood, or at the end. Other lines stay byte
// for byte.
std::string ReplaceTaskLines(std::string_view text, std::string_view id, std::string_view lines);
enum class TTaskLines { None, Active, Disabled };
// Active when any of the task's lines is in effect, Disabled when all are
// commented out.
TTaskLines TaskLinesOf(std::string_view text, std::string_view id);
}  // namespace UCrontabText

}  // namespace qm
