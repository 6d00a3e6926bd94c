#pragma once
#include <cstdint>
#include <span>
#include <vector>

// The empty workbook every new .xls starts from: one worksheet "Sheet1", code
// page 1200, 1900 dates, Arial 10, the 21 cell formats and six cell styles of a
// new file. The model is built here, written by our BIFF8 writer and kept in the
// program as a ZIP archive whose one deflated member is "Empty.xls".
namespace qm {

class TBIFFFileManager;

// Clears the manager's model and fills it with the empty workbook.
void BuildEmptyWorkbook(TBIFFFileManager& manager);
// The compound file of the empty workbook, written now.
std::vector<std::uint8_t> WriteEmptyWorkbook();
// A ZIP archive holding WriteEmptyWorkbook() as the member "Empty.xls".
std::vector<std::uint8_t> MakeEmptyWorkbookArchive();
// The archive built into the program (the generated BIFF_EmptyWorkbookData.cpp;
// the test EmptyWorkbook.RebuildMatchesTheBuiltInBytes writes it anew into the
// file named by QM_WRITE_EMPTY_WORKBOOK); the member name to open it by.
std::span<const std::uint8_t> EmptyWorkbookArchive();
inline constexpr const char* EmptyWorkbookMember = "Empty.xls";
// The compound file kept in the built-in archive (empty when the member is missing).
std::vector<std::uint8_t> EmptyWorkbookBytes();

}  // namespace qm
