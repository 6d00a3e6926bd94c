// The text page's preview and the "View Data" form, small input against large.
//
// preview: CSV files of 1 MB and 1 GB with the same 8 columns; the time from
// giving the offscreen text page the file until its preview, detected settings
// and 10 sample rows are there, median of 5 (files warm in the page cache),
// and how much the process read (rchar of /proc/self/io). Goal: ratio <= 1.2,
// under 16 MiB read for the 1 GB file.
// viewdata: SQLite tables of 1M and 100 rows; the time until the form's grid
// holds its first screen, median of 5, and the peak RSS. Goal: ratio <= 2,
// peak RSS within 10 MiB of each other.
#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "database/UUniSqlExecutor.h"
#include "formats/UTxtSourceOptions.h"
#include "formats/ui/UTxtSourceController.h"
#include "formats/ui/UTxtSourceUIPackage.h"
#include "formats/ui/UViewDataForm.h"
#include "platform/ui/UFileNameEdit.h"
#include "session/ui/UOpenTxtDlg.h"
#include "ui_UOpenTxtDlg.h"

using namespace qm;

namespace {

std::uint64_t ProcValue(const char* file, const char* key) {
    std::ifstream in(file);
    std::string name;
    std::uint64_t value = 0;
    while (in >> name) {
        if (name == key) {
            in >> value;
            return value;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Millis(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Rows of 8 columns until the file holds `bytes`.
void WriteCsv(const std::string& path, std::uint64_t bytes) {
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) >= bytes) return;
    std::ofstream out(path, std::ios::binary);
    out << "ID,NAME,CITY,AMOUNT,RATE,CREATED,CODE,NOTE\r\n";
    std::string line;
    for (std::uint64_t i = 1, written = 0; written < bytes; ++i) {
        line = std::to_string(i) + ",name " + std::to_string(i) + ",city " + std::to_string(i % 97) + "," +
               std::to_string(i * 7 % 100000) + ".25,0." + std::to_string(i % 1000) + ",2024-01-" +
               std::to_string(i % 28 + 1) + ",C" + std::to_string(i % 13) + ",\"a note, quoted\"\r\n";
        out << line;
        written += line.size();
    }
}

void WarmCache(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

// One page built and given the file; answers the sample count.
std::size_t ShowPage(const std::string& file, double& millis) {
    TOpenTxtDlg page;
    page.SetFileType("Csv");
    TTxtSourceOptions options;
    TTxtSourceUIPackage package;
    package.BindControls(&page);
    TTxtSourceController controller;
    controller.SetModel(&options);
    controller.SetUIPackage(&package);
    controller.OnChange = [](QObject*) {};
    millis = Millis([&] { page.ui->edtDataFile->setFileName(QString::fromStdString(file)); });
    return options.SampleRows.size();
}

void Preview(const std::string& folder) {
    const std::string small = folder + "/preview_1mb.csv", large = folder + "/preview_1gb.csv";
    WriteCsv(small, 1000000);
    WriteCsv(large, 1000000000);
    std::printf("%-22s %12s %14s %8s\n", "preview", "median ms", "read (rchar)", "samples");
    double medians[2];
    int n = 0;
    for (const std::string& file : {small, large}) {
        WarmCache(file);
        std::vector<double> times;
        std::uint64_t read = 0;
        std::size_t samples = 0;
        for (int run = 0; run < 5; ++run) {
            const std::uint64_t before = ProcValue("/proc/self/io", "rchar:");
            double ms = 0;
            samples = ShowPage(file, ms);
            read = ProcValue("/proc/self/io", "rchar:") - before;
            times.push_back(ms);
        }
        medians[n++] = Median(times);
        std::printf("%-22s %12.2f %11.2f MiB %8zu\n", std::filesystem::path(file).filename().c_str(), Median(times),
                    read / 1048576.0, samples);
    }
    std::printf("ratio %.2f (goal <= 1.2)\n\n", medians[1] / medians[0]);
}

void ViewData(const std::string& folder) {
    RegisterDatabaseClasses();
    std::printf("%-22s %12s %14s\n", "viewdata", "median ms", "peak RSS");
    double medians[2];
    int n = 0;
    for (const long rows : {100L, 1000000L}) {
        const std::string path = folder + "/viewdata_" + std::to_string(rows) + ".db";
        TDBObjectFactory db("Sqlite");
        TStringList params;
        params.Add("dbtype=Sqlite");
        params.Add("database=" + path);
        const bool fresh = !std::filesystem::exists(path);
        db.GetLogon().LoginByCmd(params);
        if (fresh)
            db.GetSqlExecutor().Execute(
                "create table T (ID integer, NAME text, CITY text, AMOUNT numeric, RATE real, CREATED text, CODE "
                "text, NOTE text);"
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                std::to_string(rows) +
                ") insert into T select i, 'name ' || i, 'city ' || (i % 97), i * 7 % 100000, (i % 1000) / 1000.0, "
                "'2024-01-01', 'C' || (i % 13), 'a note' from n;");
        std::vector<double> times;
        for (int run = 0; run < 5; ++run) {
            TViewDataForm form;
            form.SetLogon(&db);
            times.push_back(Millis([&] { form.OpenQuery("select * from T"); }));
        }
        medians[n++] = Median(times);
        std::printf("%-22s %12.2f %10.1f MiB\n", (std::to_string(rows) + " rows").c_str(), Median(times),
                    ProcValue("/proc/self/status", "VmHWM:") / 1024.0);
    }
    std::printf("ratio %.2f (goal <= 2)\n", medians[1] / medians[0]);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string folder = argc > 2 ? argv[2] : "build/bench/data";
    std::filesystem::create_directories(folder);
    const std::string what = argc > 1 ? argv[1] : "all";
    if (what == "all" || what == "preview") Preview(folder);
    if (what == "all" || what == "viewdata") ViewData(folder);
    return 0;
}
