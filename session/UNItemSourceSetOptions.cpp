#include "session/UNItemSourceSetOptions.h"

namespace qm {

TNItemSourceSetOptions::TNItemSourceSetOptions(std::string itemType, std::string setType,
                                               std::unique_ptr<TSourceOptions> itemSourceOptions,
                                               std::unique_ptr<TSourceSetChoiceOptions> setChoice)
    : TSourceSetOptions(std::move(itemType), std::move(itemSourceOptions)),
      SetType(std::move(setType)),
      SetChoice(std::move(setChoice)) {
    ItemSourceOptions->SetType = SetType;
}

void TNItemSourceSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    SetChoice->SaveToFile(fileName, section);
    ItemSourceOptions->SaveToFile(fileName, section);
}

void TNItemSourceSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    SetChoice->LoadFromFile(fileName, section);
    // An N-to-N item takes every column of its own source unless the file
    // keeps a column map.
    if (SetType != SetTypeNToN || LoadIni(fileName).Text().find("MapColumns=") != std::string::npos)
        ItemSourceOptions->LoadFromFile(fileName, section);
    // A set that lists nothing yet (an empty choice, a folder without files) still loads.
    if (SetChoice->GetItemCount() > 0) ItemSourceOptions->SetSourceName(SetChoice->GetFirstItem());
}

bool TNItemSourceSetOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TNItemSourceSetOptions>(other);
    return SetChoice->SameAs(*o.SetChoice) && ItemSourceOptions->SameAs(*o.ItemSourceOptions);
}

void TNItemSourceSetOptions::SelectItem(std::size_t index) {
    // A run starts at its first item, whose columns the later ones are compared with.
    if (index == 0) ItemSourceOptions->ForgetFirstColumns();
    SetChoice->ConfigureChildOptions(*ItemSourceOptions, index);
    if (SetType == SetTypeNToN) ItemSourceOptions->ClearColumnsUnlessMapped();
    ItemSourceOptions->Refresh();
}

}  // namespace qm
