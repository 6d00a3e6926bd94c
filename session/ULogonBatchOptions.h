#pragma once
#include <string>
#include <string_view>

#include "database/UDBLogonOption.h"
#include "session/UBatchOptions.h"

namespace qm {

// A batch file whose session file also keeps the database logons, in its
// sections [SourceDB] and [TargetDB], so that the command line can log on.
class TLogonBatchOptions : public TBatchOptions {
    QM_CLASS(TLogonBatchOptions)
public:
    // The logons' own checks first, then the file names.
    bool Validate() override;
    // The logon sections, then the batch file.
    void WriteBatchFile() override;

    // Each logon into its section of the session file, which then is
    // readable by its owner only: it holds logon settings.
    void SaveLogons();
    // The kind of each logon; empty without one.
    std::string GetSourceDBType() const;
    std::string GetTargetDBType() const;
    // The logon as command-line parameters, the password masked; empty
    // without one.
    std::string GetSourceLogonParams() const;
    std::string GetTargetLogonParams() const;
    // The value of password="..." becomes six asterisks.
    static std::string MaskPassword(std::string_view text);

    TDBLogonOption* SourceLogonOption = nullptr;  // not owned
    TDBLogonOption* TargetLogonOption = nullptr;  // not owned
};

}  // namespace qm
