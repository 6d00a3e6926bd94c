#pragma once
#include <functional>
#include <memory>
#include <string>

#include "foundation/UDataConvertModel.h"
#include "foundation/UDataWriter.h"
#include "foundation/UStringList.h"
#include "session/UDateFormatMatcher.h"
#include "session/UDestItemInfo.h"

namespace qm {

// Where the rows go: the destination items (fields) with a date or number
// format, a NULLIF text and a number flag each, and the writer of the
// current item.
// A concrete destination makes its writers (CreateDataWriters, called from
// its own constructor, as a base constructor cannot reach the override),
// points DataWriter at the one to use in PrepareDataWriter, and releases
// them in FreeDataWriters (called from its own destructor). A writer it hands
// to SetOwnedDataWriter is owned here and freed by the base FreeDataWriters.
class TDestOptions : public TDataConvertModel {
    QM_CLASS(TDestOptions)
public:
    ~TDestOptions() override;

    // Item names, formats and NULLIF texts; the number flags are not compared.
    bool SameAs(const TDataConvertModel& other) override;

    virtual void CreateDataWriters() = 0;
    virtual void FreeDataWriters();
    // Creates or configures DataWriter for the current item.
    virtual void PrepareDataWriter() = 0;
    virtual bool NeedsAllSourceColumns() { return false; }
    // A later item of an N-to-1 run: its column names become the item names.
    virtual void RefreshAfterNTo1First(const TStringList& originColumnNames) = 0;
    // False when the destination takes no rows (a table's structure only).
    virtual bool ShouldWriteData() { return true; }
    // One line for the summary page.
    virtual std::string SummaryText() = 0;
    // The file name without folder, or the table name.
    virtual std::string GetDestShortName() = 0;
    virtual void AddDefaultItems() = 0;

    void ClearItems();
    // From the field map: the format is kept only for a field the date-format
    // matcher accepts.
    void AddMappedItem(const TDestItemInfo& info);
    // From a session file: the format is kept as it is.
    void AddItem(const TDestItemInfo& info);
    std::size_t GetItemCount() const { return ItemNames.Count(); }
    const std::string& GetItemName(std::size_t index) const { return ItemNames[index]; }
    // Empty when none is stored.
    std::string GetItemFormat(std::size_t index) const;
    std::string GetItemNullIf(std::size_t index) const;
    bool IsNumberItem(std::size_t index) const;
    // The items as a session file keeps them: for each, its name, "#",
    // secondPart(index), "#", its format, "#", its NULLIF text; "|" between
    // items. These texts have no escape, so an item whose name, format or
    // NULLIF text holds "#" or "|" raises a message naming it rather than
    // being saved in a form that would load back wrong.
    std::string JoinItems(const std::function<std::string(std::size_t)>& secondPart) const;
    // Refresh, then PrepareDataWriter.
    void PrepareConvert();
    // DataWriter becomes the writer, owned here.
    void SetOwnedDataWriter(std::unique_ptr<TDataWriter> writer);

    TStringList ItemNames;
    TStringList ItemFormats;  // name=format
    TStringList ItemNullIfs;  // name=NULLIF text
    TStringList NumberItems;
    TDataWriter* DataWriter = nullptr;  // the current item's writer
    std::unique_ptr<TDateFormatMatcher> DateFormatMatcher;
    bool PerItemDestination = false;
    // Every item of the session writes into this one destination; the first
    // opens it and the last finishes it.
    bool IsNTo1 = false;
    bool IsFirstItem = false;
    bool IsLastItem = false;
    // The shared writer of an N-to-1 run: made by the first item that gets
    // that far and opened by the first that starts its rows, so one file that
    // fails early does not fail the others. Cleared when the first item is chosen.
    bool SharedWriterPrepared = false;
    bool SharedWriterOpen = false;

private:
    void Add(const TDestItemInfo& info, bool keepFormat);

    std::unique_ptr<TDataWriter> ownedWriter_;
};

}  // namespace qm
