/*
 * Connects the data access layer to Oracle through the OCI function table. Creating a session logs
 * on: it turns the server text into connect strings, allocates handles, attaches and begins the
 * session, and releases everything if a step fails. Statements borrow the session's handles, so
 * they must be gone before it is. Execute binds the parameters, then either opens a cursor that
 * Fetch reads row by row into buffers set up by Define, or runs the statement over an array of
 * rows and commits unless a transaction is open. The functions ahead of the classes translate
 * connect texts, catalog requests, numbers and dates without needing a connection.
 */
#include "services/dac/oracle/UOracleProvider.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "foundation/Exception.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"
#include "services/dac/UDacSqlText.h"

namespace qm {

using namespace oci;

namespace UOracleProvider {

namespace {

using UStringUtil::Trim;

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

// Host and name pieces end up inside a connect descriptor.
bool IsPlainPiece(const std::string& s) {
    // A parenthesis or an equals sign would change the structure of the descriptor, and a blank or
    // quote would break up the value.
    return !s.empty() && s.find_first_of("()= \t\"'") == std::string::npos;
}

}  // namespace

// Gives the connect strings to try, in order. Without direct, the text goes to the client
// untouched. With it, "db1:1521:orcl" gives first a descriptor with SID=orcl and then
// db1:1521/orcl, because the text does not say whether the name is a SID or a service. A prefix
// "sid=" or "sn=" on the name settles that and leaves one string. The result is never empty, which
// the logon loop relies on.
std::vector<std::string> ConnectStrings(const std::string& server, bool direct) {
    if (!direct) return {server};
    const std::size_t first = server.find(':');
    // When the first colon is missing, second becomes npos as well, so one test covers both.
    const std::size_t second = first == std::string::npos ? first : server.find(':', first + 1);
    if (second == std::string::npos)
        throw Exception("Direct connection text must be host:port:sid, not \"" + server + "\"");
    const std::string host = Trim(server.substr(0, first));
    const std::string port = Trim(server.substr(first + 1, second - first - 1));
    std::string name = Trim(server.substr(second + 1));
    bool asService = false, asSid = false;
    // The prefix has to come off before the check of the pieces, which refuses an equals sign.
    if (StartsWithNoCase(name, "sn=")) {
        asService = true;
        name = Trim(name.substr(3));
    } else if (StartsWithNoCase(name, "sid=")) {
        asSid = true;
        name = Trim(name.substr(4));
    }
    const bool portIsNumber =
        !port.empty() && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!IsPlainPiece(host) || !portIsNumber || !IsPlainPiece(name))
        throw Exception("Direct connection text must be host:port:sid, not \"" + server + "\"");
    const std::string sid = "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=" + host + ")(PORT=" + port +
                            "))(CONNECT_DATA=(SID=" + name + ")))";
    const std::string service = host + ":" + port + "/" + name;
    if (asService) return {service};
    if (asSid) return {sid};
    return {sid, service};
}

// Maps the option text to the mode for SessionBegin. Blank text and NORMAL give the default. An
// optional "cm" in front is dropped without regard to case: "cmSysDBA" becomes "SysDBA", then
// "SYSDBA", and yields OCI_SYSDBA.
ub4 SessionMode(const std::string& connectMode) {
    std::string mode = Trim(connectMode);
    if (StartsWithNoCase(mode, "cm")) mode = Trim(mode.substr(2));
    mode = UUtf8::AsciiUpper(mode);
    if (mode.empty() || mode == "NORMAL") return OCI_DEFAULT;
    if (mode == "SYSDBA") return OCI_SYSDBA;
    if (mode == "SYSOPER") return OCI_SYSOPER;
    if (mode == "SYSASM") return OCI_SYSASM;
    if (mode == "SYSBACKUP") return OCI_SYSBKP;
    if (mode == "SYSDG") return OCI_SYSDGD;
    if (mode == "SYSKM") return OCI_SYSKMT;
    throw Exception("Unknown connect mode: " + connectMode);
}

// Reads the number after the first "ORA-". In "ORA-12505: ..." from_chars stops at the colon and
// gives 12505; leading zeros do not count, so ORA-00942 gives 942. Zero means that there is no
// mark or no digit after it.
int ErrorCode(std::string_view message) {
    const std::size_t at = message.find("ORA-");
    if (at == std::string_view::npos) return 0;
    int code = 0;
    const char* begin = message.data() + at + 4;
    std::from_chars(begin, message.data() + message.size(), code);
    return code;
}

// Chooses the field type that Define reports for a column. How the value is fetched is decided
// separately, in the switch inside Define, so a new Oracle type needs an entry here and a look
// there, where unlisted types are fetched as text. ftUnknown makes Define raise.
TFieldType FieldType(ub2 dataType, sb2 precision, sb1 scale, ub1 charsetForm, bool useUnicode) {
    const bool wide = useUnicode || charsetForm == SQLCS_NCHAR;
    switch (dataType) {
        case SQLT_CHR:
        case SQLT_RID:
        case SQLT_RDD:
        case TYPE_UROWID:
        case SQLT_INTERVAL_YM:
        case SQLT_INTERVAL_DS:
        case TYPE_INTERVAL_YM:
        case TYPE_INTERVAL_DS: return wide ? ftWideString : ftString;
        case SQLT_AFC: return wide ? ftFixedWideChar : ftFixedChar;
        case SQLT_NUM:
            // NUMBER(p,0) that fits 64 bits is an integer; anything else a float.
            if (scale == 0 && precision > 0 && precision <= 9) return ftInteger;
            // Any 18-digit number fits in 64 bits, but not any 19-digit one, so NUMBER(19,0)
            // becomes a float. So does NUMBER without a precision, where precision is 0.
            if (scale == 0 && precision > 9 && precision <= 18) return ftLargeint;
            return ftFloat;
        case SQLT_FLT:
        case SQLT_BFLOAT:
        case SQLT_BDOUBLE:
        case SQLT_IBFLOAT:
        case SQLT_IBDOUBLE: return ftFloat;
        case SQLT_LNG: return wide ? ftWideMemo : ftMemo;
        case SQLT_DAT: return ftDateTime;
        case SQLT_BIN: return ftVarBytes;
        case SQLT_LBI: return ftBlob;
        case SQLT_CLOB: return ftOraClob;
        case SQLT_BLOB: return ftOraBlob;
        case SQLT_BFILEE: return ftBlob;
        case SQLT_TIMESTAMP:
        case TYPE_TIMESTAMP:
        case SQLT_TIMESTAMP_LTZ:
        case TYPE_TIMESTAMP_LTZ: return ftTimeStamp;
        case SQLT_TIMESTAMP_TZ:
        case TYPE_TIMESTAMP_TZ: return ftTimeStampOffset;
        default: return ftUnknown;
    }
}

// Turns an Oracle NUMBER, a byte for sign and exponent followed by base-100 digits, into plain
// decimal text, so that no digit is lost in a double on the way. For the bytes C2 02 18 2E, C2 &
// 7F is 66, less 65 gives exponent 1; the digits, each stored plus one, are 1, 23 and 45; the text
// is 123.45. No bytes give an empty text.
std::string DecodeNumber(const ub1* b, std::size_t length) {
    if (length == 0) return {};
    if (length == 1 && b[0] == 0x80) return "0";
    // A negative number has its first byte inverted and each digit stored as 101 minus the digit.
    // The bytes 3E 60 66 mean -5: 3E inverted is C1, which gives exponent 0, the digit is 101 - 96
    // = 5, and 102 ends the digits.
    const bool negative = (b[0] & 0x80) == 0;
    const int exponent = ((negative ? static_cast<ub1>(~b[0]) : b[0]) & 0x7F) - 65;
    std::vector<int> digits;  // base 100, the first at 100^exponent
    for (std::size_t i = 1; i < length; ++i) {
        // The end mark can be absent when the digits use the full length, so the loop is bounded
        // by length too.
        if (negative && b[i] == 102) break;
        digits.push_back(negative ? 101 - b[i] : b[i] - 1);
    }
    const int count = static_cast<int>(digits.size());
    // Appends the two decimal digits at 100^power. Positions outside the stored digits count as
    // 00, which fills the gaps in numbers such as 1000000 (one digit, exponent 3) and 0.0005 (one
    // digit, exponent -2).
    auto pair = [&](int power, std::string& out) {
        const int k = exponent - power;
        const int d = k >= 0 && k < count ? digits[k] : 0;
        out += static_cast<char>('0' + d / 10);
        out += static_cast<char>('0' + d % 10);
    };
    std::string whole, fraction;
    // Starting at power 0 or above gives a number below 1 its leading 0.
    for (int p = std::max(exponent, 0); p >= 0; --p) pair(p, whole);
    for (int p = -1; p >= exponent - count + 1; --p) pair(p, fraction);
    // Leading zeros go, but the last digit stays even if it is 0. In the fraction an all-zero text
    // makes find_last_not_of return npos; npos + 1 is 0, so the whole fraction is erased and no
    // point is written.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    return (negative ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
}

// Reads the seven bytes of an Oracle DATE: century and year are stored plus 100, month and day as
// they are, and hour, minute and second plus 1. The bytes 120 124 3 15 10 31 1 are 2024-03-15
// 09:30:00.
TDateTime DecodeDate(const ub1* b) {
    TDateParts p;
    p.Year = (b[0] - 100) * 100 + (b[1] - 100);
    p.Month = b[2];
    p.Day = b[3];
    p.Hour = b[4] - 1;
    p.Minute = b[5] - 1;
    p.Second = b[6] - 1;
    return EncodeDateTime(p);
}

// The inverse of DecodeDate; b must have room for seven bytes. The layout has no place for
// fractions of a second, so they are dropped.
void EncodeDate(TDateTime value, ub1* b) {
    const TDateParts p = DecodeDateTime(value);
    b[0] = static_cast<ub1>(p.Year / 100 + 100);
    b[1] = static_cast<ub1>(p.Year % 100 + 100);
    b[2] = static_cast<ub1>(p.Month);
    b[3] = static_cast<ub1>(p.Day);
    b[4] = static_cast<ub1>(p.Hour + 1);
    b[5] = static_cast<ub1>(p.Minute + 1);
    b[6] = static_cast<ub1>(p.Second + 1);
}

// Builds the catalog query for a request and fills binds with the name and value of each
// placeholder. A kind other than TABLES, COLUMNS or INDEXES ends in the index column query.
// MetaData puts the rows under the columns of MetaDataColumns(kind) by position, so the order of a
// select list must not be changed on its own.
std::string MetaDataSql(const std::string& kind, const TStringList& r,
                        std::vector<std::pair<std::string, std::string>>& binds) {
    CheckMetaDataRequest(kind, r);
    binds.clear();
    // Only the restrictions that are set narrow the rows; each is bound.
    auto condition = [&](const char* column, const char* restriction, const char* bind) {
        const std::string value = r.Values(restriction);
        if (value.empty()) return std::string();
        binds.emplace_back(bind, value);
        return std::string(" and ") + column + " = :" + bind;
    };
    const std::string schema = r.Values("TABLE_SCHEMA");
    if (!schema.empty()) binds.emplace_back("s", schema);
    // Without a schema the current one is used, and then there is neither a :s in the text nor a
    // bind for it. A placeholder is listed once even where the SQL repeats it, because binding
    // goes by name.
    const std::string owner = schema.empty() ? "SYS_CONTEXT('USERENV','CURRENT_SCHEMA')" : ":s";
    const std::string k = UUtf8::AsciiUpper(kind);
    // Conditions in SQL order, so that the binds come in the same order.
    const std::string table = condition("TABLE_NAME", "TABLE_NAME", "t");
    if (k == "TABLES") {
        std::string view = table;
        // ALL_VIEWS calls the column VIEW_NAME, so the ten characters of TABLE_NAME are exchanged:
        // " and TABLE_NAME = :t" becomes " and VIEW_NAME = :t". Both halves of the union share the
        // one bind.
        if (!view.empty()) view.replace(view.find("TABLE_NAME"), 10, "VIEW_NAME");
        std::string sql =
            "select * from (select null TABLE_CATALOG, OWNER TABLE_SCHEMA, TABLE_NAME, 'TABLE' TABLE_TYPE "
            "from ALL_TABLES where OWNER = " +
            owner + table +
            " union all select null, OWNER, VIEW_NAME, 'VIEW' from ALL_VIEWS where OWNER = " + owner + view +
            ")";
        const std::string type = r.Values("TABLE_TYPE");
        if (!type.empty()) {
            // The union writes its types in upper case, so this restriction is raised to match;
            // the others are compared as given.
            binds.emplace_back("ty", UUtf8::AsciiUpper(type));
            sql += " where TABLE_TYPE = :ty";
        }
        return sql + " order by TABLE_NAME";
    }
    if (k == "COLUMNS") {
        const std::string column = condition("COLUMN_NAME", "COLUMN_NAME", "c");
        // CHAR_USED is C for a column declared in characters, so VARCHAR2(10 CHAR) reports 10 and
        // not its length in bytes.
        return "select null TABLE_CATALOG, OWNER TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, COLUMN_ID POSITION, "
               "DATA_TYPE, decode(CHAR_USED, 'C', CHAR_LENGTH, DATA_LENGTH) DATA_LENGTH, DATA_PRECISION, "
               "DATA_SCALE, decode(NULLABLE, 'N', 0, 1) NULLABLE, DATA_DEFAULT DEFAULT_VALUE "
               "from ALL_TAB_COLUMNS where OWNER = " +
               owner + table + column + " order by TABLE_NAME, COLUMN_ID";
    }
    // An index can belong to another schema than its table. The queries below restrict the owner
    // of the table and report the owner of the index as INDEX_SCHEMA.
    const std::string index = condition("INDEX_NAME", "INDEX_NAME", "i");
    if (k == "INDEXES")
        return "select null TABLE_CATALOG, TABLE_OWNER TABLE_SCHEMA, TABLE_NAME, null INDEX_CATALOG, "
               "OWNER INDEX_SCHEMA, INDEX_NAME, decode(UNIQUENESS, 'UNIQUE', 1, 0) \"UNIQUE\" "
               "from ALL_INDEXES where TABLE_OWNER = " +
               owner + table + index + " order by TABLE_NAME, INDEX_NAME";
    return "select null TABLE_CATALOG, TABLE_OWNER TABLE_SCHEMA, TABLE_NAME, null INDEX_CATALOG, "
           "INDEX_OWNER INDEX_SCHEMA, INDEX_NAME, COLUMN_NAME, COLUMN_POSITION, DESCEND SORT_ORDER "
           "from ALL_IND_COLUMNS where TABLE_OWNER = " +
           owner + table + index + " order by TABLE_NAME, INDEX_NAME, COLUMN_POSITION";
}

}  // namespace UOracleProvider

namespace {

using namespace UOracleProvider;

constexpr sb8 kLongBuffer = 1 << 20;  // LONG and LONG RAW values beyond this are cut

// Gives an Integer whenever the text is a whole number that fits 64 bits, whatever the field type
// of the column: a NUMBER(10,2) that holds 5 gives the Integer 5. For 2.5 the parse stops at the
// point, and for a 20-digit number it reports an overflow; both then go on to Float.
TValue NumberValue(const std::string& text) {
    std::int64_t i = 0;
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, i);
    if (r.ec == std::errc() && r.ptr == end) return TValue::Integer(i);
    double d = 0;
    std::from_chars(text.data(), end, d);
    return TValue::Float(d);
}

class TOracleSession;

// One prepared statement, which can be executed repeatedly; each run first closes the cursor of
// the run before. The session must outlive it, since even the destructor uses the session's
// handles.
class TOracleStatement : public TDacStatement {
public:
    TOracleStatement(TOracleSession& session, const std::string& sql,
                     const std::vector<std::string>& paramNames);
    ~TOracleStatement() override;

    void Execute(const TDacParamSource& params, std::size_t rows) override;
    bool HasResultSet() const override { return resultSet_; }
    const std::vector<TFieldDef>& Columns() const override { return columns_; }
    bool Fetch(std::vector<TValue>& row) override;
    std::int64_t RowsAffected() const override { return rowsAffected_; }
    // Takes effect at the next Execute of a query, which passes it on as the prefetch count.
    void SetFetchRows(int rows) override { fetchRows_ = std::max(rows, 1); }
    void CloseCursor() override;

private:
    // Set by Define for each column; tells ReadColumn how to decode what was fetched.
    enum class TKind { Number, Double, Date, Timestamp, TimestampTz, Text, Binary, Lob, BFile };
    // The target of one column. OCI keeps the addresses of the buffer or descriptor pointer, the
    // indicator, the length and the return code and writes to them at each fetch, so an element
    // must not move once it is defined.
    struct TDefine {
        TKind Kind = TKind::Text;
        std::vector<char> Buffer;
        void* Descriptor = nullptr;
        ub4 DescriptorType = 0;
        ub1 CharsetForm = SQLCS_IMPLICIT;
        bool Clob = false;
        sb2 Indicator = 0;
        ub4 Length = 0;
        ub2 ReturnCode = 0;
        OCIDefine* Handle = nullptr;
    };
    // The values of one parameter for all rows, laid end to end in Data. OCI reads them when the
    // statement executes, not when they are bound, so they have to stay alive in binds_ until
    // then.
    struct TBind {
        std::vector<char> Data;
        std::vector<sb2> Indicators;
        std::vector<ub4> Lengths;
        OCIBind* Handle = nullptr;
    };

    void Bind(const TDacParamSource& params, std::size_t rows);
    void Define();
    void FreeDefines();
    TValue ReadColumn(TDefine& d);

    TOracleSession& s_;
    OCIStmt* stmt_ = nullptr;
    ub2 type_ = 0;
    std::vector<std::string> names_;
    std::vector<TBind> binds_;
    std::vector<TDefine> defines_;
    std::vector<TFieldDef> columns_;
    int fetchRows_ = 25;
    bool resultSet_ = false;
    // True when no row is left to read, which includes the time before the first query.
    bool done_ = true;
    std::int64_t rowsAffected_ = 0;
};

class TOracleSession : public TDacSession {
public:
    explicit TOracleSession(const TDacConnectParams& params);
    ~TOracleSession() override { Release(); }

    std::unique_ptr<TDacStatement> Prepare(const std::string& sql,
                                           const std::vector<std::string>& paramNames) override {
        return std::make_unique<TOracleStatement>(*this, sql, paramNames);
    }
    void StartTransaction() override {
        if (inTransaction_) throw Exception("A transaction is already active");
        // No call is made, because Oracle opens a transaction by itself with the first change. The
        // flag keeps Execute from committing.
        inTransaction_ = true;
    }
    void Commit() override {
        // When the call fails, Check raises and the flag stays as it was, so an open transaction
        // still counts as open.
        Check(api.TransCommit(svc, err, OCI_DEFAULT));
        inTransaction_ = false;
    }
    void Rollback() override {
        Check(api.TransRollback(svc, err, OCI_DEFAULT));
        inTransaction_ = false;
    }
    bool InTransaction() const override { return inTransaction_; }
    std::string ServerVersion() override;
    TDacRows MetaData(const std::string& kind, const TStringList& restrictions) override;
    std::optional<TDacTableKey> TableKey(const std::string& schema, const std::string& table) override;

    // Raises with the client's message unless rc is a success.
    void Check(sword rc) const;
    std::string ErrorText(sword rc) const;
    void ExecSql(const std::string& sql);

    // Chosen once, when the session is created: a later ReplaceApi does not affect a live session,
    // and the table must outlive it.
    const TOciApi& api;
    OCIEnv* env = nullptr;
    OCIError* err = nullptr;
    OCIError* breakErr = nullptr;
    OCIServer* srv = nullptr;
    OCISvcCtx* svc = nullptr;
    OCISession* sess = nullptr;
    // Selects wide field types in Define. The text itself is UTF-8 either way, since the
    // environment is created with AL32UTF8 for both character sets.
    bool useUnicode = false;

    // A call after an interrupt fails as the broken call did.
    void CheckInterrupt() const {
        if (Interrupted()) throw Exception("ORA-01013: user requested cancel of current operation");
    }

protected:
    // The running call ends with ORA-01013. Through an error handle of its own: the running
    // call's handle belongs to the thread that made it.
    void BreakCall() override {
        // Without an attached server there is no call to end, and a replacement table may leave
        // Break empty.
        if (attached_ && api.Break) api.Break(srv, breakErr);
    }

private:
    void Release();

    // This flag and begun_ record how far the logon came, so that Release undoes only the steps
    // that were done.
    bool attached_ = false;
    bool begun_ = false;
    bool inTransaction_ = false;
};

// ---- TOracleSession ----

TOracleSession::TOracleSession(const TDacConnectParams& p) : api(Api()) {
    useUnicode = SameText(p.Options.Values("UseUnicode"), "true");
    const std::vector<std::string> targets =
        ConnectStrings(p.Server, SameText(p.Options.Values("Direct"), "true"));
    // Like the connect strings, the mode is worked out before any handle exists, so a wrong option
    // raises with nothing to release.
    const ub4 mode = SessionMode(p.Options.Values("ConnectMode"));
    try {
        // Threaded: another thread may break off a call (Interrupt).
        if (api.EnvNlsCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, AL32UTF8,
                             AL32UTF8) != OCI_SUCCESS ||
            !env)
            throw Exception("The Oracle client could not create its environment");
        auto alloc = [&](void** handle, ub4 type) {
            if (api.HandleAlloc(env, handle, type, 0, nullptr) != OCI_SUCCESS)
                throw Exception("The Oracle client could not allocate a handle");
        };
        alloc(reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR);
        alloc(reinterpret_cast<void**>(&breakErr), OCI_HTYPE_ERROR);
        alloc(reinterpret_cast<void**>(&srv), OCI_HTYPE_SERVER);
        alloc(reinterpret_cast<void**>(&svc), OCI_HTYPE_SVCCTX);
        alloc(reinterpret_cast<void**>(&sess), OCI_HTYPE_SESSION);
        // There is a second target only for a direct text without a prefix, and it is tried only
        // when the listener answers the SID with error 12505. Any other error, or one on the last
        // target, ends the logon. As there is at least one target, the loop is left either
        // attached or by an exception.
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const std::string& target = targets[i];
            const sword rc = api.ServerAttach(srv, err, reinterpret_cast<const OraText*>(target.data()),
                                              static_cast<sb4>(target.size()), OCI_DEFAULT);
            if (rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO) {
                attached_ = true;
                break;
            }
            const std::string message = ErrorText(rc);
            // The listener knows no such SID: the name may be a service.
            if (i + 1 < targets.size() && ErrorCode(message) == 12505) continue;
            throw Exception(message);
        }
        // The service context needs its server before the session can begin on it, and is given
        // the session once that has begun.
        Check(api.AttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err));
        // Copies, because AttrSet takes a pointer to writable data and the parameters are const.
        std::string user = p.Username, password = p.Password;
        Check(api.AttrSet(sess, OCI_HTYPE_SESSION, user.data(), static_cast<ub4>(user.size()),
                          OCI_ATTR_USERNAME, err));
        Check(api.AttrSet(sess, OCI_HTYPE_SESSION, password.data(), static_cast<ub4>(password.size()),
                          OCI_ATTR_PASSWORD, err));
        // Without a user name the operating system account logs on.
        Check(api.SessionBegin(svc, err, sess, user.empty() ? OCI_CRED_EXT : OCI_CRED_RDBMS, mode));
        // Set before the last attribute, so that a failure there still ends the session in
        // Release.
        begun_ = true;
        Check(api.AttrSet(svc, OCI_HTYPE_SVCCTX, sess, 0, OCI_ATTR_SESSION, err));
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the cleanup has
        // to be done here.
        Release();
        throw;
    }
}

// The order matters: roll back and end the session while still attached, then detach, then free
// the environment. Flags and pointers are cleared, so a second call does nothing. Return codes are
// ignored because the destructor and the failed logon call this: an exception would end the
// program in the one case and hide the logon error in the other.
void TOracleSession::Release() {
    if (begun_) {
        // Work that was never committed is dropped, whatever the server's default.
        api.TransRollback(svc, err, OCI_DEFAULT);
        api.SessionEnd(svc, err, sess, OCI_DEFAULT);
        begun_ = false;
    }
    if (attached_) {
        api.ServerDetach(srv, err, OCI_DEFAULT);
        attached_ = false;
    }
    // Freeing the environment frees the handles allocated from it.
    if (env) api.HandleFree(env, OCI_HTYPE_ENV);
    env = nullptr;
    err = nullptr;
    breakErr = nullptr;
    srv = nullptr;
    svc = nullptr;
    sess = nullptr;
}

// Turns a failed return code into a message. OCI leaves the details in the session's shared error
// handle, where the next failing call can replace them, so ask for the text straight after the
// failure. Only the first error record is read. When it is empty, or no error handle exists yet,
// the text names the code, as in "Oracle client error -1".
std::string TOracleSession::ErrorText(sword rc) const {
    if (rc == OCI_INVALID_HANDLE) return "Oracle client error: invalid handle";
    if (rc == OCI_NEED_DATA || rc == OCI_STILL_EXECUTING) return "Oracle client error: call not complete";
    OraText buf[3072] = {0};
    sb4 code = 0;
    if (err) api.ErrorGet(err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR);
    std::string text(reinterpret_cast<const char*>(buf));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "Oracle client error " + std::to_string(rc) : text;
}

void TOracleSession::Check(sword rc) const {
    // A success with a warning passes unnoticed. OCI_NO_DATA does raise, which is why Fetch looks
    // for it before calling this.
    if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO) throw Exception(ErrorText(rc));
}

void TOracleSession::ExecSql(const std::string& sql) {
    // Follows the same commit rule as any statement: it commits at once unless a transaction is
    // open.
    TOracleStatement(*this, sql, {}).Execute(TDacTextParams(), 1);
}

std::string TOracleSession::ServerVersion() {
    OraText buf[512] = {0};
    Check(api.ServerVersion(svc, err, buf, sizeof buf, static_cast<ub1>(OCI_HTYPE_SVCCTX)));
    return reinterpret_cast<const char*>(buf);
}

TDacRows TOracleSession::MetaData(const std::string& kind, const TStringList& restrictions) {
    std::vector<std::pair<std::string, std::string>> binds;
    const std::string sql = MetaDataSql(kind, restrictions, binds);
    TDacTextParams params;
    std::vector<std::string> names;
    for (const auto& [name, value] : binds) {
        // Names and values are added in step, because Bind pairs them by index.
        names.push_back(name);
        params.Values.push_back(TValue::Text(value));
    }
    TOracleStatement st(*this, sql, names);
    // Catalog lists can be long, so more rows are read ahead than the default of 25.
    st.SetFetchRows(500);
    st.Execute(params, 1);
    TDacRows result;
    result.Columns = MetaDataColumns(kind);
    std::vector<TValue> row;
    while (st.Fetch(row)) result.Rows.push_back(row);
    return result;
}

// Looks up the columns of a table and then its primary key, both in one pair of binds. A name that
// matches no table gives nullopt; so does a view, because the first query joins ALL_TABLES. A
// table without a primary key is marked with RowId and an empty key list.
std::optional<TDacTableKey> TOracleSession::TableKey(const std::string& schemaText,
                                                      const std::string& tableText) {
    // Unquoted names are stored in upper case.
    auto stored = [](const std::string& text) {
        bool quoted = false;
        const std::string name = UDacSqlText::Unquote(text, &quoted);
        // So emp is looked up as EMP, while "Emp" in quotes stays Emp.
        return quoted ? name : UUtf8::AsciiUpper(name);
    };
    TDacTextParams params;
    params.Values = {TValue::Text(stored(schemaText)), TValue::Text(stored(tableText))};
    const std::vector<std::string> names = {"s", "t"};
    // Oracle treats an empty text as null, so an empty schema makes nvl take the current one.
    const std::string owner = "nvl(:s, SYS_CONTEXT('USERENV','CURRENT_SCHEMA'))";
    auto column = [&](const std::string& sql) {
        TOracleStatement st(*this, sql, names);
        st.Execute(params, 1);
        std::vector<std::string> values;
        std::vector<TValue> row;
        while (st.Fetch(row)) values.push_back(row.at(0).ToString());
        return values;
    };
    TDacTableKey key;
    key.Columns = column("select c.COLUMN_NAME from ALL_TAB_COLUMNS c, ALL_TABLES t where t.OWNER = " + owner +
                         " and t.TABLE_NAME = :t and c.OWNER = t.OWNER and c.TABLE_NAME = t.TABLE_NAME "
                         "order by c.COLUMN_ID");
    if (key.Columns.empty()) return std::nullopt;
    // Sorted by the position in the constraint, not in the table: a key declared over (B, A) comes
    // back as B, A.
    key.Key = column("select cc.COLUMN_NAME from ALL_CONSTRAINTS c, ALL_CONS_COLUMNS cc where c.OWNER = " +
                     owner +
                     " and c.TABLE_NAME = :t and c.CONSTRAINT_TYPE = 'P' and cc.OWNER = c.OWNER "
                     "and cc.CONSTRAINT_NAME = c.CONSTRAINT_NAME order by cc.POSITION");
    key.RowId = key.Key.empty();
    return key;
}

// ---- TOracleStatement ----

TOracleStatement::TOracleStatement(TOracleSession& session, const std::string& sql,
                                   const std::vector<std::string>& paramNames)
    : s_(session), names_(paramNames) {
    s_.Check(s_.api.StmtPrepare2(s_.svc, &stmt_, s_.err, reinterpret_cast<const OraText*>(sql.data()),
                                 static_cast<ub4>(sql.size()), nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT));
    // Execute decides by this type whether to open a cursor, so it is read as soon as the
    // statement is prepared.
    s_.Check(s_.api.AttrGet(stmt_, OCI_HTYPE_STMT, &type_, nullptr, OCI_ATTR_STMT_TYPE, s_.err));
}

TOracleStatement::~TOracleStatement() {
    FreeDefines();
    if (stmt_) s_.api.StmtRelease(stmt_, s_.err, nullptr, 0, OCI_DEFAULT);
}

// Binds each parameter as an array with one slot of equal size per row. A first pass over the rows
// finds the type and slot size, a second copies the values in. The values 1 and 2 go as 64-bit
// integers, 1 and 2.5 as doubles, 1 and "abc" as text in 32-byte slots. Execute calls this with at
// least one row.
void TOracleStatement::Bind(const TDacParamSource& params, std::size_t rows) {
    // Sized before the loop, because OCI is given addresses that belong to the elements.
    binds_.assign(names_.size(), TBind());
    for (std::size_t p = 0; p < names_.size(); ++p) {
        TBind& b = binds_[p];
        // One external type for the whole array: the values' own kind when
        // they agree, numbers as doubles when mixed, text otherwise.
        bool any = false, allInt = true, allNumber = true, allDate = true, allBytes = true;
        // Starting at 1 keeps the slots from having no size when all texts are empty.
        std::size_t longest = 1;
        for (std::size_t r = 0; r < rows; ++r) {
            const TValue& v = params.Value(p, r);
            if (v.IsNull()) continue;
            any = true;
            const TValueKind k = v.Kind();
            allInt = allInt && (k == TValueKind::Integer || k == TValueKind::Boolean);
            allNumber =
                allNumber && (k == TValueKind::Integer || k == TValueKind::Boolean || k == TValueKind::Float);
            allDate = allDate && k == TValueKind::DateTime;
            allBytes = allBytes && k == TValueKind::Bytes;
            if (k == TValueKind::Text)
                longest = std::max(longest, params.Text(p, r).size());
            else if (k == TValueKind::Bytes)
                longest = std::max(longest, v.AsBytes().size());
            else  // a number, boolean or date written as text in a mixed column
                longest = std::max<std::size_t>(longest, 32);
        }
        // A column of nulls offers no values to judge by, and the flags are all still true, so the
        // declared type decides. A date or text type sets none of them, and the column is bound as
        // text with one-byte slots, each marked null.
        if (!any) {
            const TFieldType t = params.DataType(p);
            allInt = t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
            allNumber = t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd;
            allDate = false;
            allBytes = t == ftBytes || t == ftVarBytes || t == ftBlob || t == ftOraBlob || t == ftGraphic;
        }
        ub2 dty;
        std::size_t size;
        if (allInt) {
            dty = SQLT_INT, size = sizeof(std::int64_t);
        } else if (allNumber) {
            dty = SQLT_BDOUBLE, size = sizeof(double);
        } else if (allDate) {
            dty = SQLT_DAT, size = 7;
        } else if (allBytes) {
            // RAW ends at 2000 bytes and VARCHAR2 at 4000 under the standard limits of SQL, so
            // longer values are bound as LONG RAW or LONG. One long value decides for the whole
            // column.
            dty = longest > 2000 ? SQLT_LBI : SQLT_BIN, size = longest;
        } else {
            dty = longest > 4000 ? SQLT_LNG : SQLT_CHR, size = longest;
        }
        // Row r starts at r * size: for texts of 2 and 6 bytes size is 6, and the second row
        // starts at byte 6. The length begins as the whole slot, which is right for integers,
        // doubles and dates; the other branches and nulls set their own.
        b.Data.assign(size * rows, 0);
        b.Indicators.assign(rows, 0);
        b.Lengths.assign(rows, static_cast<ub4>(size));
        for (std::size_t r = 0; r < rows; ++r) {
            const TValue& v = params.Value(p, r);
            char* slot = b.Data.data() + r * size;
            if (v.IsNull()) {
                // OCI takes -1 for null, whatever the slot holds.
                b.Indicators[r] = -1;
                b.Lengths[r] = 0;
            } else if (dty == SQLT_INT) {
                const std::int64_t n =
                    v.Kind() == TValueKind::Boolean ? (v.AsBoolean() ? 1 : 0) : v.AsInteger();
                std::memcpy(slot, &n, sizeof n);
            } else if (dty == SQLT_BDOUBLE) {
                const double d = v.ToDouble();
                std::memcpy(slot, &d, sizeof d);
            } else if (dty == SQLT_DAT) {
                EncodeDate(v.AsDateTime(), reinterpret_cast<ub1*>(slot));
            } else if (v.Kind() == TValueKind::Text) {
                const std::string_view text = params.Text(p, r);
                std::memcpy(slot, text.data(), text.size());
                b.Lengths[r] = static_cast<ub4>(text.size());
            } else {
                const std::string text =
                    v.Kind() == TValueKind::DateTime ? DateTimeToIsoText(v.AsDateTime()) : v.ToString();
                std::memcpy(slot, text.data(), text.size());
                b.Lengths[r] = static_cast<ub4>(text.size());
            }
        }
        const std::string placeholder = ":" + names_[p];
        s_.Check(
            s_.api.BindByName2(stmt_, &b.Handle, s_.err, reinterpret_cast<const OraText*>(placeholder.data()),
                               static_cast<sb4>(placeholder.size()), b.Data.data(), static_cast<sb8>(size),
                               dty, b.Indicators.data(), b.Lengths.data(), nullptr, 0, nullptr, OCI_DEFAULT));
    }
}

// Closes the old cursor first, even for zero rows, which otherwise do nothing. A query is started
// without fetching a row, and Define then sets up its columns. Any other statement runs for the
// whole array in one call. resultSet_ is set last, so after a failure Fetch finds nothing to read.
void TOracleStatement::Execute(const TDacParamSource& params, std::size_t rows) {
    s_.CheckInterrupt();
    CloseCursor();
    rowsAffected_ = 0;
    if (rows == 0) return;
    Bind(params, rows);
    if (type_ == OCI_STMT_SELECT) {
        // The client reads this many rows ahead, so that the one-row calls in Fetch do not each
        // need a trip to the server.
        ub4 prefetch = static_cast<ub4>(fetchRows_);
        s_.Check(s_.api.AttrSet(stmt_, OCI_HTYPE_STMT, &prefetch, sizeof prefetch, OCI_ATTR_PREFETCH_ROWS,
                                s_.err));
        s_.Check(s_.api.StmtExecute(s_.svc, stmt_, s_.err, 0, 0, nullptr, nullptr, OCI_DEFAULT));
        Define();
        resultSet_ = true;
        done_ = false;
        return;
    }
    const bool autoCommit = !s_.InTransaction();
    // Array DML stops at a failing row and keeps the rows before it: undo
    // them, the whole transaction when it is ours, else back to a savepoint.
    if (rows > 1 && !autoCommit) s_.ExecSql("SAVEPOINT qm_array");
    // A single row commits with the call itself. An array must not: if the third of three rows
    // fails, the first two still have to be undone, so its commit follows once all have succeeded.
    const ub4 mode = autoCommit && rows == 1 ? OCI_COMMIT_ON_SUCCESS : OCI_DEFAULT;
    const sword rc =
        s_.api.StmtExecute(s_.svc, stmt_, s_.err, static_cast<ub4>(rows), 0, nullptr, nullptr, mode);
    if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO) {
        // Taken before anything is undone, because the rollback uses the same error handle and
        // could replace the message.
        const std::string message = s_.ErrorText(rc);
        // A single row needs no undoing here, since Oracle takes back the changes of a failing
        // statement by itself.
        if (rows > 1) {
            try {
                if (autoCommit)
                    s_.Rollback();
                else
                    s_.ExecSql("ROLLBACK TO SAVEPOINT qm_array");
            } catch (const Exception&) {
                // The first error is the one to report.
            }
        }
        throw Exception(message);
    }
    if (rows > 1 && autoCommit) s_.Commit();
    // After an array this is the total over all its rows.
    ub4 count = 0;
    s_.Check(s_.api.AttrGet(stmt_, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, s_.err));
    rowsAffected_ = count;
}

// Describes the columns of the query and gives OCI a place to fetch each one into. columns_ holds
// what callers see, defines_ the buffers; the two share the same index.
void TOracleStatement::Define() {
    FreeDefines();
    ub4 count = 0;
    s_.Check(s_.api.AttrGet(stmt_, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, s_.err));
    // Sized once, before any address is handed out: growing the vector later would move the
    // elements OCI writes to.
    defines_.resize(count);
    for (ub4 i = 0; i < count; ++i) {
        void* param = nullptr;
        // OCI counts columns from 1, as it does in DefineByPos2 below.
        s_.Check(s_.api.ParamGet(stmt_, OCI_HTYPE_STMT, s_.err, &param, i + 1));
        OraText* name = nullptr;
        ub4 nameLength = 0;
        // OCI writes these through untyped pointers, so the widths must fit the attributes: two
        // bytes for the type, the sizes and the precision, one byte for the scale and the
        // character set form.
        ub2 type = 0, size = 0, charSize = 0;
        sb2 precision = 0;
        sb1 scale = 0;
        ub1 form = SQLCS_IMPLICIT;
        s_.api.AttrGet(param, OCI_DTYPE_PARAM, &name, &nameLength, OCI_ATTR_NAME, s_.err);
        s_.api.AttrGet(param, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s_.err);
        s_.api.AttrGet(param, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, s_.err);
        s_.api.AttrGet(param, OCI_DTYPE_PARAM, &precision, nullptr, OCI_ATTR_PRECISION, s_.err);
        s_.api.AttrGet(param, OCI_DTYPE_PARAM, &scale, nullptr, OCI_ATTR_SCALE, s_.err);
        s_.api.AttrGet(param, OCI_DTYPE_PARAM, &form, nullptr, OCI_ATTR_CHARSET_FORM, s_.err);
        s_.api.AttrGet(param, OCI_DTYPE_PARAM, &charSize, nullptr, OCI_ATTR_CHAR_SIZE, s_.err);
        TFieldDef def;
        // The name belongs to the parameter descriptor, so it is copied before the descriptor is
        // freed.
        def.Name = name ? std::string(reinterpret_cast<const char*>(name), nameLength) : std::string();
        s_.api.DescriptorFree(param, OCI_DTYPE_PARAM);
        def.DataType = FieldType(type, precision, scale, form, s_.useUnicode);
        if (def.DataType == ftUnknown)
            throw Exception("Column " + def.Name + " has an Oracle type that cannot be read (" +
                            std::to_string(type) + ")");

        TDefine& d = defines_[i];
        d.CharsetForm = form;
        ub2 dty = SQLT_CHR;
        sb8 bufferSize = 0;
        switch (type) {
            // SQLT_VNU is a length byte followed by up to 21 bytes of number, 22 in all.
            case SQLT_NUM: d.Kind = TKind::Number, dty = SQLT_VNU, bufferSize = 22; break;
            case SQLT_FLT:
            case SQLT_BFLOAT:
            case SQLT_BDOUBLE:
            case SQLT_IBFLOAT:
            case SQLT_IBDOUBLE:
                d.Kind = TKind::Double, dty = SQLT_BDOUBLE, bufferSize = sizeof(double);
                break;
            case SQLT_DAT: d.Kind = TKind::Date, dty = SQLT_DAT, bufferSize = 7; break;
            case SQLT_TIMESTAMP:
            case TYPE_TIMESTAMP:
                d.Kind = TKind::Timestamp, dty = SQLT_TIMESTAMP, d.DescriptorType = OCI_DTYPE_TIMESTAMP;
                break;
            case SQLT_TIMESTAMP_LTZ:
            case TYPE_TIMESTAMP_LTZ:
                d.Kind = TKind::Timestamp, dty = SQLT_TIMESTAMP_LTZ,
                d.DescriptorType = OCI_DTYPE_TIMESTAMP_LTZ;
                break;
            case SQLT_TIMESTAMP_TZ:
            case TYPE_TIMESTAMP_TZ:
                d.Kind = TKind::TimestampTz, dty = SQLT_TIMESTAMP_TZ,
                d.DescriptorType = OCI_DTYPE_TIMESTAMP_TZ;
                break;
            case SQLT_CLOB:
            case SQLT_BLOB:
                d.Kind = TKind::Lob, dty = type, d.DescriptorType = OCI_DTYPE_LOB, d.Clob = type == SQLT_CLOB;
                break;
            case SQLT_BFILEE:
                d.Kind = TKind::BFile, dty = SQLT_BFILEE, d.DescriptorType = OCI_DTYPE_FILE;
                break;
            case SQLT_BIN: d.Kind = TKind::Binary, dty = SQLT_BIN, bufferSize = std::max<sb8>(size, 1); break;
            // The full megabyte is allocated for such a column, however short its values are.
            case SQLT_LBI: d.Kind = TKind::Binary, dty = SQLT_LBI, bufferSize = kLongBuffer; break;
            case SQLT_LNG: d.Kind = TKind::Text, dty = SQLT_LNG, bufferSize = kLongBuffer; break;
            default:
                // Character data grows up to four bytes a character in UTF-8.
                d.Kind = TKind::Text, dty = SQLT_CHR;
                // A VARCHAR2(100) described with both sizes as 100 gets 400 bytes. The floor of 64
                // serves columns described with size 0, such as a bare null in the select list.
                // Row ids and intervals come through here as well and are fetched as text.
                bufferSize = std::max<sb8>({static_cast<sb8>(size) * 4, static_cast<sb8>(charSize) * 4, 64});
        }
        // In characters for character columns, otherwise in bytes.
        def.Size = charSize > 0 ? charSize : size;
        columns_.push_back(def);
        void* value;
        if (d.DescriptorType != 0) {
            s_.Check(s_.api.DescriptorAlloc(s_.env, &d.Descriptor, d.DescriptorType, 0, nullptr));
            // OCI wants the address of the descriptor pointer here, not the descriptor, hence the
            // size of a pointer.
            value = &d.Descriptor;
            bufferSize = sizeof(void*);
        } else {
            d.Buffer.assign(static_cast<std::size_t>(bufferSize), 0);
            value = d.Buffer.data();
        }
        s_.Check(s_.api.DefineByPos2(stmt_, &d.Handle, s_.err, i + 1, value, bufferSize, dty, &d.Indicator,
                                     &d.Length, &d.ReturnCode, OCI_DEFAULT));
    }
}

// Releases the descriptors and forgets the columns. The addresses given to OCI are dead
// afterwards, so no row may be fetched until Define has run again.
void TOracleStatement::FreeDefines() {
    for (TDefine& d : defines_)
        if (d.Descriptor) s_.api.DescriptorFree(d.Descriptor, d.DescriptorType);
    defines_.clear();
    columns_.clear();
}

// Decodes what the last fetch left in d into a value of its own. Null is settled first, so a null
// BFILE reads as null while any other one raises.
TValue TOracleStatement::ReadColumn(TDefine& d) {
    if (d.Indicator == -1) return TValue();
    const char* data = d.Buffer.data();
    switch (d.Kind) {
        case TKind::Number:
            // The first byte holds the length and the number follows it.
            return NumberValue(
                DecodeNumber(reinterpret_cast<const ub1*>(data) + 1, static_cast<ub1>(data[0])));
        case TKind::Double: {
            double v;
            std::memcpy(&v, data, sizeof v);
            return TValue::Float(v);
        }
        case TKind::Date: return TValue::DateTime(DecodeDate(reinterpret_cast<const ub1*>(data)));
        case TKind::Timestamp:
        case TKind::TimestampTz: {
            auto* dt = static_cast<OCIDateTime*>(d.Descriptor);
            sb2 year = 0;
            ub1 month = 0, day = 0, hour = 0, minute = 0, second = 0;
            ub4 fraction = 0;
            s_.Check(s_.api.DateTimeGetDate(s_.sess, s_.err, dt, &year, &month, &day));
            s_.Check(s_.api.DateTimeGetTime(s_.sess, s_.err, dt, &hour, &minute, &second, &fraction));
            // The fraction counts nanoseconds: 123456789 becomes 123 milliseconds here and 123456
            // microseconds in the text below.
            if (d.Kind == TKind::Timestamp)
                return TValue::DateTime(EncodeDateTime(
                    {year, month, day, hour, minute, second, static_cast<int>(fraction / 1000000)}));
            // A value with a time zone is returned as text that keeps its offset, such as
            // "2024-03-15 09:30:00.123456 +02:00". Hours and minutes of the offset carry the same
            // sign, so -00:30 arrives as 0 and -30 and takes its minus from the minutes.
            sb1 zoneHour = 0, zoneMinute = 0;
            s_.Check(s_.api.DateTimeGetTimeZoneOffset(s_.sess, s_.err, dt, &zoneHour, &zoneMinute));
            char text[64];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06u %c%02d:%02d", year, month,
                          day, hour, minute, second, fraction / 1000,
                          zoneHour < 0 || zoneMinute < 0 ? '-' : '+', std::abs(zoneHour),
                          std::abs(zoneMinute));
            return TValue::Text(text);
        }
        case TKind::Binary:
            return TValue::Bytes(TBytes(reinterpret_cast<const std::uint8_t*>(data),
                                        reinterpret_cast<const std::uint8_t*>(data) + d.Length));
        case TKind::Lob: {
            auto* lob = static_cast<OCILobLocator*>(d.Descriptor);
            oraub8 length = 0;
            s_.Check(s_.api.LobGetLength2(s_.svc, s_.err, lob, &length));
            // CLOB lengths count characters, up to four bytes each in UTF-8.
            std::vector<char> buffer(static_cast<std::size_t>(d.Clob ? length * 4 : length));
            // LobRead2 counts in characters when chars is set and in bytes when it is 0; on return
            // bytes holds the size that was read. A CLOB of 5 characters, two of them two bytes
            // long, gets a buffer of 20 and comes back with 7 bytes. An empty LOB is not read at
            // all.
            oraub8 bytes = d.Clob ? 0 : length, chars = d.Clob ? length : 0;
            if (length > 0)
                s_.Check(s_.api.LobRead2(s_.svc, s_.err, lob, &bytes, &chars, 1, buffer.data(), buffer.size(),
                                         OCI_ONE_PIECE, nullptr, nullptr, 0, d.CharsetForm));
            else
                bytes = 0;
            if (d.Clob) return TValue::Text(std::string(buffer.data(), static_cast<std::size_t>(bytes)));
            return TValue::Bytes(TBytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bytes)));
        }
        case TKind::BFile: throw Exception("BFILE values cannot be read");
        case TKind::Text: break;
    }
    // Length is the size in bytes that OCI stored for this row; the buffer itself may hold more
    // from an earlier one.
    return TValue::Text(std::string(data, d.Length));
}

// Gives false at the end of the rows and when no result set is open. done_ then stays set, so
// further calls do not reach the server.
bool TOracleStatement::Fetch(std::vector<TValue>& row) {
    if (!resultSet_ || done_) return false;
    s_.CheckInterrupt();
    const sword rc = s_.api.StmtFetch2(stmt_, s_.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    if (rc == OCI_NO_DATA) {
        done_ = true;
        return false;
    }
    // If this raises, done_ is still false, and CloseCursor will end the cursor on the server.
    s_.Check(rc);
    row.resize(defines_.size());
    // Each value is copied out now, because the next fetch writes over the same buffers.
    for (std::size_t i = 0; i < defines_.size(); ++i) row[i] = ReadColumn(defines_[i]);
    return true;
}

void TOracleStatement::CloseCursor() {
    // Fetching no rows ends the cursor on the server.
    if (resultSet_ && !done_) s_.api.StmtFetch2(stmt_, s_.err, 0, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    // Comes after the call above, which still uses the defined statement; from here on Columns()
    // is empty.
    FreeDefines();
    resultSet_ = false;
    done_ = true;
}

}  // namespace

// The constructor logs on, so the caller gets a connected session or an exception.
std::unique_ptr<TDacSession> CreateOracleSession(const TDacConnectParams& params) {
    return std::make_unique<TOracleSession>(params);
}

void RegisterOracleProvider() {
    RegisterDacProvider("Oracle", &CreateOracleSession);
}

}  // namespace qm
