/*
 * Turns field values into text and back, and keeps a cursor over rows that FetchRow delivers one
 * at a time. ReadNext takes in new rows: it adjusts them, counts them and, unless the dataset is
 * unidirectional, stores them in kept_, on which backward moves, MoveTo and editing rely. recNo_
 * counts from 1, so the current row is kept_[recNo_ - 1], and 0 means no row. Edits live in the
 * fields until Post, which writes them at once through ApplyNow or, with CachedUpdates, notes them
 * in pending_ for ApplyUpdates.
 */
#include "services/dac/UDataSet.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "foundation/Exception.h"
#include "foundation/UFormatSettings.h"
#include "foundation/UStringList.h"
#include "foundation/UStringUtil.h"

namespace qm {

namespace {

// "%.15g" of a finite d into out (40 bytes) for 1e-5 <= |d| < 1e15, the floats data is
// made of; nullptr for the others and for exact halves, which to_chars' exact rounding
// takes at several times the cost. d is m * 2^e; m * 10^k, for the k that leaves 15 digits
// in front of the binary point, fits 128 bits, so the rounding to 15 digits is exact.
char* AppendG15(char* out, double d) {
    static constexpr std::uint64_t kPowers[] = {1,
                                                10,
                                                100,
                                                1000,
                                                10000,
                                                100000,
                                                1000000,
                                                10000000,
                                                100000000,
                                                1000000000,
                                                10000000000,
                                                100000000000,
                                                1000000000000,
                                                10000000000000,
                                                100000000000000,
                                                1000000000000000,
                                                10000000000000000,
                                                100000000000000000,
                                                1000000000000000000,
                                                10000000000000000000u};
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // An IEEE 754 double has 1 sign bit, 11 exponent bits and 52 mantissa bits; the leading 1 is
    // not stored and is put back below.
    const int field = static_cast<int>(bits >> 52 & 0x7FF);
    if (field == 0 || field == 0x7FF) return nullptr;  // zero, subnormal, not finite
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    // 1023 is the exponent's bias and 52 the mantissa's width. At a shift of 0 or less d is at
    // least 2^52, which is beyond 1e15 and left to the caller.
    const int shift = 1075 - field;  // d = mantissa / 2^shift
    if (shift <= 0) return nullptr;
    // The decimal exponent or one less, from the binary one.
    int exponent = ((field - 1023) * 78913) >> 18;  // floor(b * log10(2)) for |b| < 1650
    std::uint64_t digits = 0;
    for (;;) {
        // Scales d so that 15 digits stand before the point. The bounds keep the index within the
        // 20 powers. The product stays below 2^117, as the mantissa has 53 bits and a power at
        // most 64.
        const int scale = 14 - exponent;
        if (scale < 0 || scale > 19 || shift > 120) return nullptr;
        const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * kPowers[scale];
        const unsigned __int128 whole = product >> shift;
        // Sixteen digits show that the estimate was one too low. For 12 the binary exponent 3
        // gives 0 and whole is 1.2e15; the second round, with exponent 1, gives 120000000000000.
        if (whole >= kPowers[15]) {
            ++exponent;
            continue;
        }
        const unsigned __int128 rest = product - (whole << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest == half) return nullptr;
        digits = static_cast<std::uint64_t>(whole) + (rest > half ? 1 : 0);
        break;
    }
    // Rounding up can carry into a sixteenth digit: 0.9999999999999999 scales to about
    // 999999999999999.9, rounds to 10^15 and ends as 1 with exponent 0.
    if (digits == kPowers[15]) {
        digits /= 10;
        ++exponent;
    }
    if (digits < kPowers[14] || exponent < -5 || exponent > 14) return nullptr;
    if (bits >> 63) *out++ = '-';
    // Two digits a step: a division by 100 costs what one by 10 does.
    char text[16];
    for (int i = 14; i > 0; i -= 2, digits /= 100) {
        const auto pair = static_cast<unsigned>(digits % 100);
        text[i] = static_cast<char>('0' + pair % 10);
        text[i - 1] = static_cast<char>('0' + pair / 10);
    }
    text[0] = static_cast<char>('0' + digits);
    // Drops zeros at the end as %g does, but keeps the first digit. Zeros that belong to a whole
    // number come back below: 100 is held as "1" with exponent 2.
    int count = 15;
    while (count > 1 && text[count - 1] == '0') --count;
    if (exponent < -4) {  // -5: the one exponent printed in this range
        *out++ = text[0];
        if (count > 1) {
            *out++ = '.';
            for (int i = 1; i < count; ++i) *out++ = text[i];
        }
        std::memcpy(out, "e-05", 4);
        return out + 4;
    }
    if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        // An exponent of -3 needs two zeros after the point, as in 0.001.
        for (int i = exponent + 1; i < 0; ++i) *out++ = '0';
        for (int i = 0; i < count; ++i) *out++ = text[i];
        return out;
    }
    for (int i = 0; i <= exponent; ++i) *out++ = i < count ? text[i] : '0';
    if (count > exponent + 1) {
        *out++ = '.';
        for (int i = exponent + 1; i < count; ++i) *out++ = text[i];
    }
    return out;
}

void AppendFloatText(std::string& out, double d) {
    if (!std::isfinite(d)) {
        TValue::AppendShortestFloat(out, d);  // NAN, INF, -INF
        return;
    }
    // The same text as printf's "%.15g" in the C locale, without printf's cost
    // on every float of an unload.
    char buf[40];
    char* end = AppendG15(buf, d);
    // Taken for zero, exact halves and values outside the fast range.
    if (!end) end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15).ptr;
    const char sep = FormatSettings().DecimalSeparator;
    // Done last, since both ways of formatting write a ".".
    if (sep != '.')
        for (char* c = buf; c != end; ++c)
            if (*c == '.') *c = sep;
    out.append(buf, end);
}

[[noreturn]] void NotValid(const std::string& text, const char* what) {
    throw Exception("'" + text + "' is not a valid " + what);
}

// "yyyy-mm-dd[ hh:nn[:ss[.fff]]]", with "T" allowed between date and time.
bool ParseIsoDateTime(std::string_view s, TDateTime& result) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    // "yyyy-mm-dd" and "yyyy-mm-dd hh:nn:ss" of plain digits, the forms a database keeps,
    // checked eight bytes at a time and read by hand: the same numbers from_chars gives, at
    // a fraction of its cost.
    if (s.size() == 10 || (s.size() == 19 && (s[10] == ' ' || s[10] == 'T') && s[13] == ':' && s[16] == ':')) {
        const auto digit = [&](std::size_t i) { return static_cast<unsigned>(s[i] - '0'); };
        // Eight bytes a test: with the separators made '0', every byte must be a digit.
        // A byte below '0' borrows from the next one, but is itself caught.
        const auto digits8 = [&](std::size_t at, std::uint64_t separators) {
            // memcpy reads eight bytes at any alignment. The separator constants count on the
            // first character being the lowest byte.
            std::uint64_t word;
            std::memcpy(&word, s.data() + at, 8);
            // The xor turns the expected separators into '0', but it would also turn a comma in
            // place of '-' into '1', so the separators are compared by themselves as well.
            const std::uint64_t x = (word ^ separators) - 0x3030303030303030u;
            // Adding 0x76 sets the top bit for 10 and above: 9 becomes 0x7F, 10 becomes 0x80. x
            // itself covers the bytes that have the bit already.
            return ((x | (x + 0x7676767676767676u)) & 0x8080808080808080u) == 0;
        };
        // '-' ^ '0' in bytes 4 and 7 of "yyyy-mm-", and in bytes 2 and 5 of "yy-mm-dd".
        bool plain = s[4] == '-' && s[7] == '-' && digits8(0, 0x1D00001D00000000u) &&
                     digits8(2, 0x00001D00001D0000u);
        // ' ' or 'T' and ':' are no '-': bytes 11..18, "hh:nn:ss", with ':' ^ '0' in 2 and 5.
        if (plain && s.size() == 19) plain = digits8(11, 0x00000A00000A0000u);
        // Text that is not plain is not refused yet; the general path below decides.
        if (plain) {
            const auto two = [&](std::size_t i) { return static_cast<int>(digit(i) * 10 + digit(i + 1)); };
            y = two(0) * 100 + two(2);
            mo = two(5);
            d = two(8);
            if (s.size() == 19) {
                h = two(11);
                mi = two(14);
                sec = two(17);
            }
            TDateTime date, time;
            if (!TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, sec, 0, time)) return false;
            // The time counts away from zero: date -2 with time 0.25 is -2.25, not -1.75.
            result = date < 0 ? date - time : date + time;
            return true;
        }
    }
    // Succeeds only when all len characters are used, so "1 " is no two-digit number.
    auto num = [&](std::size_t pos, std::size_t len, int& out) {
        if (pos + len > s.size()) return false;
        const auto r = std::from_chars(s.data() + pos, s.data() + pos + len, out);
        return r.ec == std::errc() && r.ptr == s.data() + pos + len;
    };
    // num checks the length it needs itself, but the size test has to come before s[4] and s[7]
    // are read.
    if (!num(0, 4, y) || s.size() < 10 || s[4] != '-' || !num(5, 2, mo) || s[7] != '-' || !num(8, 2, d))
        return false;
    TDateTime date;
    if (!TryEncodeDate(y, mo, d, date)) return false;
    if (s.size() > 10) {
        if ((s[10] != ' ' && s[10] != 'T') || !num(11, 2, h) || s.size() < 16 || s[13] != ':' ||
            !num(14, 2, mi))
            return false;
        std::size_t pos = 16;
        // Seconds are optional, so the text may end after "hh:nn".
        if (pos < s.size() && s[pos] == ':') {
            if (!num(pos + 1, 2, sec)) return false;
            pos += 3;
            if (pos < s.size() && s[pos] == '.') {
                std::size_t end = pos + 1;
                while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
                // Fractions beyond milliseconds are dropped.
                const std::string digits =
                    (std::string(s.substr(pos + 1, end - pos - 1)) + "000").substr(0, 3);
                // Padded with zeros and cut to three digits: ".5" gives 500, ".1239" gives 123 and
                // a lone "." gives 0.
                ms = std::stoi(digits);
                pos = end;
            }
        }
        // Anything left over, such as a time zone, makes the text invalid.
        if (pos != s.size()) return false;
    }
    TDateTime time;
    if (!TryEncodeTime(h, mi, sec, ms, time)) return false;
    // As EncodeDateTime combines them, without encoding both parts again.
    result = date < 0 ? date - time : date + time;
    return true;
}

}  // namespace

bool TryParseDateTimeText(std::string_view text, TDateTime& result) {
    // Trimmed without a copy: every date of an unload comes here.
    return ParseIsoDateTime(UStringUtil::TrimView(text), result);
}

std::string DateTimeToIsoText(TDateTime value) {
    const TDateParts p = DecodeDateTime(value);
    // Such years do not fit the four places of the fixed pattern below.
    if (p.Year < 0 || p.Year > 9999) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month, p.Day, p.Hour,
                      p.Minute, p.Second, p.MilliSecond);
        return buf;
    }
    // Bulk loads format one of these per date value: digits by hand, not printf.
    char buf[24] = "0000-00-00 00:00:00.000";
    auto put = [&](int pos, int digits, int v) {
        // Fills from the right and drops digits that do not fit: put(5, 2, 3) writes 03.
        for (int i = digits - 1; i >= 0; --i, v /= 10) buf[pos + i] = static_cast<char>('0' + v % 10);
    };
    put(0, 4, p.Year);
    put(5, 2, p.Month);
    put(8, 2, p.Day);
    put(11, 2, p.Hour);
    put(14, 2, p.Minute);
    put(17, 2, p.Second);
    put(20, 3, p.MilliSecond);
    // Takes the shortest form that loses nothing: 2024-03-05 at midnight needs 10 characters, with
    // 14:07:00 it needs 19, and with milliseconds all 23 stay.
    const std::size_t length = p.MilliSecond != 0                                ? 23
                               : (p.Hour != 0 || p.Minute != 0 || p.Second != 0) ? 19
                                                                                 : 10;
    return std::string(buf, length);
}

std::string TField::TextOf(const TValue& value) const {
    std::string text;
    AppendTextOf(value, text);
    return text;
}

// Null adds nothing, so in the output it looks the same as an empty text. Dates and the decimal
// separator follow FormatSettings, unlike DateTimeToIsoText.
void TField::AppendText(TFieldType dataType, const TValue& value, std::string& out) {
    switch (value.Kind()) {
        case TValueKind::Null: return;
        case TValueKind::Integer: {
            char buf[24];
            out.append(buf, std::to_chars(buf, buf + sizeof buf, value.AsInteger()).ptr);
            return;
        }
        case TValueKind::Float: AppendFloatText(out, value.AsFloat()); return;
        case TValueKind::Text: out += value.AsText(); return;
        case TValueKind::DateTime: {
            const TFormatSettings& fs = FormatSettings();
            const TDateTime v = value.AsDateTime();
            if (dataType == ftDate) return AppendDateTime(out, fs.ShortDateFormat, v, fs);
            if (dataType == ftTime) return AppendDateTime(out, fs.LongTimeFormat, v, fs);
            // A whole number has no time of day, so a date-time at midnight shows only its date.
            if (v == std::trunc(v)) return AppendDateTime(out, fs.ShortDateFormat, v, fs);
            // Kept between calls: one pattern per value would cost an allocation each.
            thread_local std::string pattern;
            pattern.assign(fs.ShortDateFormat).append(1, ' ').append(fs.LongTimeFormat);
            return AppendDateTime(out, pattern, v, fs);
        }
        default: out += value.ToString();
    }
}

// Null counts as 0. Text must be a whole number apart from outer blanks: "1.5", "+5" and a number
// beyond 64 bits all throw.
std::int64_t TField::AsInteger() const {
    switch (Value.Kind()) {
        case TValueKind::Null: return 0;
        case TValueKind::Boolean: return Value.AsBoolean() ? 1 : 0;
        case TValueKind::Integer: return Value.AsInteger();
        // llround takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        case TValueKind::Float: return std::llround(Value.AsFloat());
        default: {
            const std::string text = Value.ToString();
            const std::string t = UStringUtil::Trim(text);
            std::int64_t v = 0;
            const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
            if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
                NotValid(text, "integer value");
            return v;
        }
    }
}

double TField::AsFloat() const {
    switch (Value.Kind()) {
        case TValueKind::Null: return 0;
        case TValueKind::Text: {
            const std::string t = UStringUtil::Trim(Value.AsText());
            double v = 0;
            // from_chars reads "." as the decimal point whatever FormatSettings says.
            const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
            if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
                NotValid(Value.AsText(), "floating point value");
            return v;
        }
        // NotValid does not return, so control cannot fall into the default case.
        case TValueKind::Bytes: NotValid(Value.ToString(), "floating point value");
        default: return Value.ToDouble();
    }
}

TDateTime TField::AsDateTime() const {
    switch (Value.Kind()) {
        case TValueKind::Null: return 0;
        case TValueKind::DateTime: return Value.AsDateTime();
        case TValueKind::Integer:
        case TValueKind::Float: return Value.ToDouble();
        default: {
            TDateTime v;
            if (!TryParseDateTimeText(Value.ToString(), v)) NotValid(Value.ToString(), "date and time");
            return v;
        }
    }
}

bool TField::AsBoolean() const {
    switch (Value.Kind()) {
        case TValueKind::Null: return false;
        case TValueKind::Boolean: return Value.AsBoolean();
        case TValueKind::Integer: return Value.AsInteger() != 0;
        case TValueKind::Float: return Value.AsFloat() != 0;
        default: {
            const std::string text = UStringUtil::Trim(Value.ToString());
            // For text only these four spellings count: "yes" and "2" throw, though the integer 2
            // is true.
            if (SameText(text, "true") || text == "1") return true;
            if (SameText(text, "false") || text == "0") return false;
            NotValid(text, "boolean value");
        }
    }
}

TBytes TField::AsBytes() const {
    if (Value.Kind() == TValueKind::Bytes) return Value.AsBytes();
    const std::string s = Value.ToString();
    return TBytes(s.begin(), s.end());
}

// ---- TDataSet ----

void TDataSet::FieldOutOfRange(std::size_t i) {
    throw Exception("Field index out of range: " + std::to_string(i));
}

// Searches in column order, so of two columns with the same name the first is found.
TField* TDataSet::FindField(std::string_view name) {
    for (auto& f : fields_)
        if (SameText(f->Name, name)) return f.get();
    return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) {
    if (TField* f = FindField(name)) return *f;
    throw Exception("Field '" + std::string(name) + "' not found");
}

void TDataSet::OpenCursor(const std::vector<TFieldDef>& defs) {
    CloseCursor();
    for (const TFieldDef& d : defs) fields_.push_back(std::make_unique<TField>(d.Name, d.DataType, d.Size));
    active_ = true;
    state_ = TDataSetState::dsBrowse;
    // CloseCursor has just set this flag, and ReadNext fetches nothing while it is set.
    exhausted_ = false;
    // With no first row, recNo_ 0 and eof_ true from CloseCursor stay, so an empty result opens at
    // its end.
    if (ReadNext(scratch_)) {
        recNo_ = 1;
        eof_ = false;
        Show(scratch_);
    }
}

// Changes still in pending_ are dropped here without being written.
void TDataSet::CloseCursor() {
    fields_.clear();
    kept_.clear();
    pending_.clear();
    editOriginal_.clear();
    state_ = TDataSetState::dsInactive;
    active_ = false;
    eof_ = true;
    exhausted_ = true;
    recNo_ = 0;
    rowsRead_ = 0;
}

bool TDataSet::ReadNext(std::vector<TValue>& row) {
    // Once FetchRow has reported the end, it is not called again until the next OpenCursor.
    if (exhausted_) return false;
    if (!FetchRow(row)) {
        exhausted_ = true;
        return false;
    }
    for (std::size_t i = 0; i < row.size() && i < fields_.size(); ++i) AdjustValue(*fields_[i], row[i]);
    // Unless the dataset is unidirectional, rowsRead_ equals the size of kept_; InsertAt, Cancel
    // and Delete change both together for that reason.
    ++rowsRead_;
    if (!UniDirectional) kept_.push_back(row);
    return true;
}

void TDataSet::Show(const std::vector<TValue>& row) {
    // Fields beyond the end of a short row are reset, so no value of the row shown before stays
    // behind.
    for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i]->Value = i < row.size() ? row[i] : TValue();
}

// Leaves the old field values in row, so it suits scratch_ but not a row held in kept_, which has
// to stay intact.
void TDataSet::ShowMoved(std::vector<TValue>& row) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // Swapped in: no temporary value per field of every row, and the
        // row read next refills the texts of this one in their own buffers.
        if (i < row.size())
            fields_[i]->Value.Swap(row[i]);
        else
            fields_[i]->Value = TValue();
    }
}

void TDataSet::Next() {
    if (!active_ || eof_) return;
    CheckBrowseMode();
    // Rows read earlier are shown again before new ones are fetched. With three kept and recNo_ 1,
    // kept_[1] is shown and recNo_ becomes 2.
    if (!UniDirectional && recNo_ < static_cast<std::int64_t>(kept_.size())) {
        Show(kept_[recNo_++]);
        return;
    }
    if (ReadNext(scratch_)) {
        ++recNo_;
        if (UniDirectional)
            ShowMoved(scratch_);
        else
            Show(kept_.back());
    } else {
        // The fields and recNo_ stay on the last row; only this flag tells that the end was
        // passed.
        eof_ = true;
    }
}

void TDataSet::Prior() {
    if (!active_) return;
    CheckBrowseMode();
    if (UniDirectional) throw Exception("Unidirectional dataset can not move back");
    // recNo_ drops first, and the further 1 makes it an index: from row 3 this shows kept_[1],
    // which is row 2.
    if (recNo_ > 1) Show(kept_[--recNo_ - 1]);
    eof_ = kept_.empty();
}

void TDataSet::First() {
    // The row number is tested first, so a unidirectional dataset still on its first row does not
    // throw.
    if (!active_ || recNo_ <= 1) return;
    CheckBrowseMode();
    if (UniDirectional) throw Exception("Unidirectional dataset can not move back");
    recNo_ = 1;
    eof_ = false;
    Show(kept_.front());
}

void TDataSet::FetchAll() {
    // A unidirectional dataset keeps no rows, so reading ahead would lose them.
    if (UniDirectional) return;
    while (ReadNext(scratch_)) {
    }
}

// Reads only as many rows as are needed and leaves the current row where it is.
bool TDataSet::ReadTo(std::int64_t n) {
    while (rowsRead_ < n && ReadNext(scratch_)) {
    }
    return rowsRead_ >= n;
}

bool TDataSet::MoveTo(std::int64_t n) {
    if (!active_) return false;
    if (UniDirectional) throw Exception("Unidirectional dataset can not move back");
    // An open edit is posted before recNo_ moves, since Post stores at recNo_ - 1.
    CheckBrowseMode();
    const bool reached = n >= 1 && ReadTo(n);
    // Out of range, the nearest row is shown and false is returned: asking for row 10 of 4 reads
    // all four and stops on 4, and row 0 leads to 1. Without rows the target is 0 and nothing
    // moves.
    const std::int64_t target = reached ? n : std::min<std::int64_t>(std::max<std::int64_t>(n, 1), kept_.size());
    if (target < 1) return false;
    recNo_ = target;
    eof_ = false;
    Show(kept_[target - 1]);
    return reached;
}

const std::vector<TValue>& TDataSet::RowValues(std::int64_t n) {
    if (UniDirectional) throw Exception("Unidirectional dataset can not move back");
    if (n < 1 || !ReadTo(n)) throw Exception("Row " + std::to_string(n) + " is out of range");
    // The row being edited comes from the fields, because kept_ holds its old values until Post.
    // The result refers to a shared buffer or to kept_, so use it before the next call that reads
    // or changes rows.
    if (state_ != TDataSetState::dsBrowse && n == recNo_) return FieldValues();
    return kept_[n - 1];
}

const std::vector<TValue>& TDataSet::FieldValues() {
    editRow_.resize(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i) editRow_[i] = fields_[i]->Value;
    return editRow_;
}

// ---- editing ----

void TDataSet::RequireEditing(const char* what) const {
    // The argument completes the message, as in "Cannot insert into a closed dataset".
    if (!active_) throw Exception(std::string("Cannot ") + what + " a closed dataset");
    if (UniDirectional || !CanModify()) throw Exception("Cannot modify a read-only dataset");
}

// Row is an index into kept_ counted from 0, or -1 once the row is deleted. The pointer is good
// only until pending_ changes.
TDataSet::TPending* TDataSet::PendingOf(std::int64_t row) {
    for (TPending& p : pending_)
        if (p.Row == row) return &p;
    return nullptr;
}

// Keeps the noted indexes in step when a row enters or leaves kept_. Deleted rows stay at -1,
// below every value that callers pass for from.
void TDataSet::ShiftPending(std::int64_t from, std::int64_t by) {
    for (TPending& p : pending_)
        if (p.Row >= from) p.Row += by;
}

// Posts an open edit instead of dropping it. If Post throws, the caller's move or insert does not
// take place.
void TDataSet::CheckBrowseMode() {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) Post();
}

void TDataSet::Edit() {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
    RequireEditing("modify");
    // With no row to change, editing starts a new one.
    if (kept_.empty() || recNo_ < 1) {
        Insert();
        return;
    }
    // Post compares the fields with this copy and passes it on as the original values.
    editOriginal_ = kept_[recNo_ - 1];
    state_ = TDataSetState::dsEdit;
}

// The blank row enters kept_ at once, before it is posted, so Cancel has to take it out again.
void TDataSet::InsertAt(std::int64_t index) {
    kept_.insert(kept_.begin() + index, std::vector<TValue>(fields_.size()));
    ShiftPending(index, 1);
    ++rowsRead_;
    recNo_ = index + 1;
    eof_ = false;
    Show(kept_[index]);
    state_ = TDataSetState::dsInsert;
}

void TDataSet::Insert() {
    RequireEditing("insert into");
    CheckBrowseMode();
    // The new row goes before the current one: at row 3 it is placed at index 2, and the old row
    // becomes row 4.
    InsertAt(recNo_ > 0 ? recNo_ - 1 : 0);
}

void TDataSet::Append() {
    RequireEditing("insert into");
    CheckBrowseMode();
    // All rows are read first, or rows fetched later would end up behind the new one.
    FetchAll();
    InsertAt(static_cast<std::int64_t>(kept_.size()));
}

void TDataSet::SetFieldValue(std::size_t field, TValue value) {
    TField& f = Fields(field);
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        throw Exception("Dataset not in edit or insert mode");
    if (f.ReadOnly) throw Exception("Field '" + f.Name + "' cannot be modified");
    f.Value = std::move(value);
}

// Puts one write between StartUpdates and EndUpdates and returns normally only when it succeeded.
// On failure OnUpdateError may set the action to uaAbort, which replaces the error with EAbort;
// otherwise the error goes on to the caller.
void TDataSet::ApplyNow(TUpdateKind kind, const std::vector<TValue>& original, std::vector<TValue>& row) {
    StartUpdates();
    try {
        ApplyRecord(kind, original, row);
    } catch (const std::exception& e) {
        try {
            EndUpdates(false);
        } catch (const std::exception&) {
            // The write's own error is the one to report.
        }
        TUpdateAction action = TUpdateAction::uaFail;
        if (OnUpdateError) OnUpdateError(e, kind, action);
        if (action == TUpdateAction::uaAbort) throw EAbort();
        // The inner handler has ended by now, so this rethrows the error of the write and not one
        // from EndUpdates.
        throw;
    }
    EndUpdates(true);
    RecordApplied(kind, row);
}

void TDataSet::Post() {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
    const std::int64_t index = recNo_ - 1;
    const bool inserting = state_ == TDataSetState::dsInsert;
    std::vector<TValue> row = FieldValues();
    const TUpdateKind kind = inserting ? TUpdateKind::ukInsert : TUpdateKind::ukModify;
    if (!CachedUpdates) {
        // Runs before kept_ and state_ change, so if it throws, the dataset is still in its edit
        // state and the row can be corrected or cancelled. An edit that changed nothing is not
        // written, while an insert is.
        if (inserting || row != editOriginal_) ApplyNow(kind, editOriginal_, row);
    } else if (TPending* p = PendingOf(index)) {
        (void)p;  // an insert stays an insert; a modify keeps its first original values
    } else if (inserting || row != editOriginal_) {
        // An insert finds its index free, because InsertAt moved the older entries up, so it gets
        // an entry of its own.
        pending_.push_back({kind, index, inserting ? std::vector<TValue>() : editOriginal_});
    }
    kept_[index] = std::move(row);
    Show(kept_[index]);
    editOriginal_.clear();
    state_ = TDataSetState::dsBrowse;
}

void TDataSet::Cancel() {
    if (state_ == TDataSetState::dsEdit) {
        Show(kept_[recNo_ - 1]);
    } else if (state_ == TDataSetState::dsInsert) {
        const std::int64_t index = recNo_ - 1;
        // Undoes InsertAt: the blank row, the shifted indexes and the row count all go back.
        kept_.erase(kept_.begin() + index);
        ShiftPending(index + 1, -1);
        --rowsRead_;
        state_ = TDataSetState::dsBrowse;
        const std::int64_t rows = static_cast<std::int64_t>(kept_.size());
        if (rows == 0) {
            recNo_ = 0;
            eof_ = true;
            for (auto& f : fields_) f->Value = TValue();
        } else {
            // Goes to the row that followed the blank one, or else to the last. With the blank at
            // row 3 of 4, three rows are left and recNo_ is min(3, 3).
            recNo_ = std::min(index + 1, rows);
            Show(kept_[recNo_ - 1]);
        }
    }
    editOriginal_.clear();
    state_ = active_ ? TDataSetState::dsBrowse : TDataSetState::dsInactive;
}

void TDataSet::Delete() {
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    RequireEditing("delete from");
    // Puts the stored values back into the fields, as the half-made edit has no further use.
    if (state_ == TDataSetState::dsEdit) Cancel();
    if (recNo_ < 1 || kept_.empty()) throw Exception("Cannot perform this operation on an empty dataset");
    const std::int64_t index = recNo_ - 1;
    if (!CachedUpdates) {
        std::vector<TValue> none;
        // Written before the row leaves kept_, so a failed delete leaves it in place.
        ApplyNow(TUpdateKind::ukDelete, kept_[index], none);
    } else if (TPending* p = PendingOf(index)) {
        if (p->Kind == TUpdateKind::ukInsert) {
            // The insert was not written yet, so insert and delete cancel out and nothing is sent.
            pending_.erase(pending_.begin() + (p - pending_.data()));
        } else {
            // Original stays as it was before the first edit, since the edits in between were not
            // written.
            p->Kind = TUpdateKind::ukDelete;
            p->Row = -1;
        }
    } else {
        pending_.push_back({TUpdateKind::ukDelete, -1, kept_[index]});
    }
    kept_.erase(kept_.begin() + index);
    ShiftPending(index + 1, -1);
    --rowsRead_;
    // The next row has moved up to index. If none is kept there, ReadNext appends one at just that
    // place; failing that, the last row becomes current.
    if (index < static_cast<std::int64_t>(kept_.size()) || ReadNext(scratch_)) {
        Show(kept_[index]);
    } else if (!kept_.empty()) {
        recNo_ = static_cast<std::int64_t>(kept_.size());
        Show(kept_.back());
    } else {
        recNo_ = 0;
        eof_ = true;
        for (auto& f : fields_) f->Value = TValue();
    }
}

void TDataSet::ApplyRecord(TUpdateKind, const std::vector<TValue>&, const std::vector<TValue>&) {
    // Refuses every kind of change; ApplyNow and ApplyUpdates treat this like any failed write.
    throw Exception("Cannot modify a read-only dataset");
}

// Writes the entries in the order of pending_, all within one pair of StartUpdates and EndUpdates.
// pending_ is cleared only after success, so a call after a failure starts again from the first
// entry.
void TDataSet::ApplyUpdates() {
    CheckBrowseMode();
    if (pending_.empty()) return;
    static const std::vector<TValue> none;
    StartUpdates();
    // Declared outside the try so that the handler can tell which entry failed.
    std::size_t i = 0;
    try {
        for (; i < pending_.size(); ++i) {
            const TPending& p = pending_[i];
            ApplyRecord(p.Kind, p.Original, p.Row >= 0 ? kept_[p.Row] : none);
        }
    } catch (const std::exception& e) {
        try {
            EndUpdates(false);
        } catch (const std::exception&) {
            // The write's own error is the one to report.
        }
        TUpdateAction action = TUpdateAction::uaFail;
        if (OnUpdateError) OnUpdateError(e, pending_[i].Kind, action);
        // Here uaAbort ends the call quietly, where ApplyNow throws EAbort; the changes stay
        // pending.
        if (action == TUpdateAction::uaAbort) return;
        throw;
    }
    EndUpdates(true);
    // RecordApplied waits until EndUpdates(true) has succeeded. Deleted rows are passed over, as
    // kept_ no longer holds them.
    for (const TPending& p : pending_)
        if (p.Row >= 0) RecordApplied(p.Kind, kept_[p.Row]);
    pending_.clear();
    // Shows the current row again in case RecordApplied changed it.
    if (recNo_ >= 1 && recNo_ <= static_cast<std::int64_t>(kept_.size())) Show(kept_[recNo_ - 1]);
}

void TDataSet::CommitUpdates() {
    ApplyUpdates();
}

}  // namespace qm
