#include "session/UConvertSession.h"

#include <filesystem>

#include "foundation/Exception.h"
#include "foundation/ULog.h"
#include "foundation/URunHolder.h"
#include "session/U1ItemDestSetOptions.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UFileSourceOptions.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

template <class T>
T* Keep(std::vector<std::unique_ptr<TDataConvertModel>>& models, std::unique_ptr<T> model) {
    T* typed = model.get();
    models.push_back(std::move(model));
    return typed;
}

}  // namespace

TConvertSession::TConvertSession(TConvertSessionObjectFactory& factory,
                                 std::unique_ptr<TConvertTypeOptions> options)
    : Factory(factory) {
    const TConvertTypeOptions& types = *options;
    ConvertTypeOptions = Keep(Models, std::move(options));
    SourceSetOptions = Keep(Models, factory.NewSourceSetOptions(types));
    DestSetOptions = Keep(Models, factory.NewDestSetOptions(types));
    ItemMapOptions = Keep(Models, factory.NewItemMapOptions(types));
    RowsSelectOptions = Keep(Models, std::make_unique<TConvertRowsSelectOptions>());
    MiscOptions = Keep(Models, std::make_unique<TConvertMiscOptions>());
    ItemMapOptions->SetSourceSetOptions(SourceSetOptions);
    ItemMapOptions->SetDestSetOptions(DestSetOptions);
    Item = std::make_unique<TConvertItem>();
}

TConvertSession::~TConvertSession() = default;

void TConvertSession::EnsureSection() {
    if (Section.empty()) Section = "Convert";
}

void TConvertSession::SaveToFile(const std::string& fileName) {
    TTaskSession::SaveToFile(fileName);
    SaveModels(fileName);
}

void TConvertSession::SaveModels(const std::string& fileName) {
    EnsureSection();
    // The models write their keys into one copy in memory, and Commit writes the file once,
    // through a temporary file renamed into place (a link keeps pointing at the file it names):
    // a save that fails on the way leaves the file as it was.
    TMyIniFile::TUpdate update(fileName);
    for (const auto& model : Models) model->SaveToFile(fileName, Section);
    update.Commit();
}

void TConvertSession::LoadFromFile(const std::string& fileName) {
    // Every model reads the one text of the file.
    const auto held = TRunHolder::UnlessCurrent();
    TTaskSession::LoadFromFile(fileName);
    EnsureSection();
    // Keys only: a page refreshes its model when shown, a run each item before it starts.
    for (const auto& model : Models) model->LoadFromFile(fileName, Section);
    if (ConvertTypeOptions->ConvertType.empty()) {
        ConvertTypeOptions->ConvertType =
            Factory.GetConvertTypeByExt(fs::path(fileName).extension().string());
        // An older file without the type keys: the types follow from the convert type.
        auto complete = ConvertTypeOptions->Clone();
        ConvertTypeOptions->SourceType = complete->SourceType;
        ConvertTypeOptions->DestType = complete->DestType;
    }
}

void TConvertSession::RefreshModels() {
    RefreshSourceModel();
    RefreshOtherModels();
}

void TConvertSession::RefreshSourceModel() {
    // A set that lists no item has no source to read yet.
    if (SourceSetOptions->GetItemCount() > 0) SourceSetOptions->ItemSourceOptions->Refresh();
}

bool TConvertSession::SourceReadsFile() const {
    return dynamic_cast<const TFileSourceOptions*>(SourceSetOptions->ItemSourceOptions.get()) != nullptr;
}

void TConvertSession::RefreshOtherModels() {
    if (dynamic_cast<T1ItemDestSetOptions*>(DestSetOptions)) DestSetOptions->ItemDestOptions->Refresh();
    for (const auto& model : Models) model->Refresh();
}

bool TConvertSession::SameAs(const TTaskSession& other) {
    const auto& o = *TRttiUtil::CastTo<const TTaskSession, const TConvertSession>(&other);
    if (Models.size() != o.Models.size()) return false;
    for (std::size_t i = 0; i < Models.size(); ++i)
        if (!Models[i]->SameAs(*o.Models[i])) return false;
    return true;
}

bool TConvertSession::IsBlank() {
    if (!FileName.empty()) return false;
    return DestSetOptions->GetDestDescription().empty() || GetItemCount() == 0;
}

std::unique_ptr<TTaskSession> TConvertSession::NewEmptyCopy() {
    return Factory.NewSession(ConvertTypeOptions->Clone());
}

std::string TConvertSession::Describe() {
    return "From : " + SourceSetOptions->GetSourceDescription() +
           "\r\nTo : " + DestSetOptions->GetDestDescription();
}

void TConvertSession::LogModels() {
    for (const auto& model : Models) TLog::Global().Debug(model->Describe());
}

void TConvertSession::ConfigOne(std::size_t index) {
    ItemMapOptions->SelectItem(index);
    LogModels();
    Item->IsMultiItem = GetItemCount() > 1;
    Item->ConvertTypeOptions = ConvertTypeOptions;
    Item->SourceOptions = SourceSetOptions->ItemSourceOptions.get();
    Item->DestOptions = DestSetOptions->ItemDestOptions.get();
    Item->RowsSelectOptions = RowsSelectOptions;
    Item->MiscOptions = MiscOptions;
    // The run log would overwrite the data it reads.
    if (auto* file = dynamic_cast<TFileSourceOptions*>(Item->SourceOptions);
        file && !MiscOptions->LogFile.empty() && MiscOptions->LogFile == file->GetSourceDescription())
        throw Exception("Log File can not set to Source Data File.");
}

}  // namespace qm
