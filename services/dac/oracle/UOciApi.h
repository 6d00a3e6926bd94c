#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The part of the Oracle Call Interface this provider calls, declared from
// the published OCI documentation. The client library is loaded with dlopen
// at logon; tests put a table of their own functions in its place.

namespace qm::oci {

using sword = int;
using ub1 = std::uint8_t;
using sb1 = std::int8_t;
using ub2 = std::uint16_t;
using sb2 = std::int16_t;
using ub4 = std::uint32_t;
using sb4 = std::int32_t;
using sb8 = std::int64_t;
using oraub8 = std::uint64_t;
using OraText = unsigned char;

// Opaque handles and descriptors.
struct OCIEnv;
struct OCIError;
struct OCISvcCtx;
struct OCIServer;
struct OCISession;
struct OCIStmt;
struct OCIBind;
struct OCIDefine;
struct OCIParam;
struct OCILobLocator;
struct OCIDateTime;

// Return codes.
constexpr sword OCI_SUCCESS = 0;
constexpr sword OCI_SUCCESS_WITH_INFO = 1;
constexpr sword OCI_NO_DATA = 100;
constexpr sword OCI_ERROR = -1;
constexpr sword OCI_INVALID_HANDLE = -2;
constexpr sword OCI_NEED_DATA = 99;
constexpr sword OCI_STILL_EXECUTING = -3123;

// Modes.
constexpr ub4 OCI_DEFAULT = 0x00000000;
constexpr ub4 OCI_THREADED = 0x00000001;
constexpr ub4 OCI_COMMIT_ON_SUCCESS = 0x00000020;
constexpr ub4 OCI_NTV_SYNTAX = 1;
constexpr ub2 OCI_FETCH_NEXT = 0x02;
constexpr ub4 OCI_CRED_RDBMS = 1;
constexpr ub4 OCI_CRED_EXT = 2;
constexpr ub4 OCI_SYSDBA = 0x00000002;
constexpr ub4 OCI_SYSOPER = 0x00000004;
constexpr ub4 OCI_SYSASM = 0x00008000;
constexpr ub4 OCI_SYSBKP = 0x00020000;
constexpr ub4 OCI_SYSDGD = 0x00040000;
constexpr ub4 OCI_SYSKMT = 0x00080000;

// Handle and descriptor types.
constexpr ub4 OCI_HTYPE_ENV = 1;
constexpr ub4 OCI_HTYPE_ERROR = 2;
constexpr ub4 OCI_HTYPE_SVCCTX = 3;
constexpr ub4 OCI_HTYPE_STMT = 4;
constexpr ub4 OCI_HTYPE_SERVER = 8;
constexpr ub4 OCI_HTYPE_SESSION = 9;
constexpr ub4 OCI_DTYPE_LOB = 50;
constexpr ub4 OCI_DTYPE_PARAM = 53;
constexpr ub4 OCI_DTYPE_FILE = 56;
constexpr ub4 OCI_DTYPE_TIMESTAMP = 68;
constexpr ub4 OCI_DTYPE_TIMESTAMP_TZ = 69;
constexpr ub4 OCI_DTYPE_TIMESTAMP_LTZ = 70;

// Attributes.
constexpr ub4 OCI_ATTR_DATA_SIZE = 1;
constexpr ub4 OCI_ATTR_DATA_TYPE = 2;
constexpr ub4 OCI_ATTR_NAME = 4;
constexpr ub4 OCI_ATTR_PRECISION = 5;
constexpr ub4 OCI_ATTR_SCALE = 6;
constexpr ub4 OCI_ATTR_SERVER = 6;
constexpr ub4 OCI_ATTR_SESSION = 7;
constexpr ub4 OCI_ATTR_ROW_COUNT = 9;
constexpr ub4 OCI_ATTR_PREFETCH_ROWS = 11;
constexpr ub4 OCI_ATTR_PARAM_COUNT = 18;
constexpr ub4 OCI_ATTR_USERNAME = 22;
constexpr ub4 OCI_ATTR_PASSWORD = 23;
constexpr ub4 OCI_ATTR_STMT_TYPE = 24;
constexpr ub4 OCI_ATTR_CHARSET_FORM = 32;
constexpr ub4 OCI_ATTR_CHAR_SIZE = 286;
constexpr ub2 OCI_STMT_SELECT = 1;

// External data types.
constexpr ub2 SQLT_CHR = 1;
constexpr ub2 SQLT_NUM = 2;
constexpr ub2 SQLT_INT = 3;
constexpr ub2 SQLT_FLT = 4;
constexpr ub2 SQLT_VNU = 6;
constexpr ub2 SQLT_LNG = 8;
constexpr ub2 SQLT_RID = 11;
constexpr ub2 SQLT_DAT = 12;
constexpr ub2 SQLT_BFLOAT = 21;
constexpr ub2 SQLT_BDOUBLE = 22;
constexpr ub2 SQLT_BIN = 23;
constexpr ub2 SQLT_LBI = 24;
constexpr ub2 SQLT_AFC = 96;
constexpr ub2 SQLT_IBFLOAT = 100;
constexpr ub2 SQLT_IBDOUBLE = 101;
constexpr ub2 SQLT_RDD = 104;
constexpr ub2 SQLT_CLOB = 112;
constexpr ub2 SQLT_BLOB = 113;
constexpr ub2 SQLT_BFILEE = 114;
constexpr ub2 SQLT_TIMESTAMP = 187;
constexpr ub2 SQLT_TIMESTAMP_TZ = 188;
constexpr ub2 SQLT_INTERVAL_YM = 189;
constexpr ub2 SQLT_INTERVAL_DS = 190;
constexpr ub2 SQLT_TIMESTAMP_LTZ = 232;
// Internal codes that a describe reports for the same types.
constexpr ub2 TYPE_TIMESTAMP = 180;
constexpr ub2 TYPE_TIMESTAMP_TZ = 181;
constexpr ub2 TYPE_INTERVAL_YM = 182;
constexpr ub2 TYPE_INTERVAL_DS = 183;
constexpr ub2 TYPE_UROWID = 208;
constexpr ub2 TYPE_TIMESTAMP_LTZ = 231;

constexpr ub1 SQLCS_IMPLICIT = 1;
constexpr ub1 SQLCS_NCHAR = 2;
constexpr ub1 OCI_ONE_PIECE = 0;
constexpr ub2 AL32UTF8 = 873;

// The functions used, as a table filled from the library.
struct TOciApi {
    sword (*EnvNlsCreate)(OCIEnv** envp, ub4 mode, void* ctxp, void* (*malocfp)(void*, std::size_t),
                          void* (*ralocfp)(void*, void*, std::size_t), void (*mfreefp)(void*, void*),
                          std::size_t xtramem_sz, void** usrmempp, ub2 charset, ub2 ncharset);
    sword (*HandleAlloc)(const void* parenth, void** hndlpp, ub4 type, std::size_t xtramem_sz,
                         void** usrmempp);
    sword (*HandleFree)(void* hndlp, ub4 type);
    sword (*DescriptorAlloc)(const void* parenth, void** descpp, ub4 type, std::size_t xtramem_sz,
                             void** usrmempp);
    sword (*DescriptorFree)(void* descp, ub4 type);
    sword (*ErrorGet)(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep, OraText* bufp, ub4 bufsiz,
                      ub4 type);
    sword (*AttrGet)(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep, ub4 attrtype,
                     OCIError* errhp);
    sword (*AttrSet)(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype,
                     OCIError* errhp);
    sword (*ServerAttach)(OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len, ub4 mode);
    sword (*ServerDetach)(OCIServer* srvhp, OCIError* errhp, ub4 mode);
    sword (*SessionBegin)(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt, ub4 mode);
    sword (*SessionEnd)(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode);
    sword (*ServerVersion)(void* hndlp, OCIError* errhp, OraText* bufp, ub4 bufsz, ub1 hndltype);
    sword (*StmtPrepare2)(OCISvcCtx* svchp, OCIStmt** stmthp, OCIError* errhp, const OraText* stmttext,
                          ub4 stmt_len, const OraText* key, ub4 keylen, ub4 language, ub4 mode);
    sword (*StmtRelease)(OCIStmt* stmthp, OCIError* errhp, const OraText* key, ub4 keylen, ub4 mode);
    sword (*StmtExecute)(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff,
                         const void* snap_in, void* snap_out, ub4 mode);
    sword (*StmtFetch2)(OCIStmt* stmthp, OCIError* errhp, ub4 nrows, ub2 orientation, sb4 scrollOffset,
                        ub4 mode);
    sword (*ParamGet)(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp, ub4 pos);
    sword (*BindByName2)(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp, const OraText* placeholder,
                         sb4 placeh_len, void* valuep, sb8 value_sz, ub2 dty, void* indp, ub4* alenp,
                         ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode);
    sword (*DefineByPos2)(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp, ub4 position, void* valuep,
                          sb8 value_sz, ub2 dty, void* indp, ub4* rlenp, ub2* rcodep, ub4 mode);
    sword (*TransCommit)(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
    sword (*TransRollback)(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
    sword (*LobGetLength2)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, oraub8* lenp);
    sword (*LobRead2)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, oraub8* byte_amtp,
                      oraub8* char_amtp, oraub8 offset, void* bufp, oraub8 bufl, ub1 piece, void* ctxp,
                      void* cbfp, ub2 csid, ub1 csfrm);
    sword (*DateTimeGetDate)(void* hndl, OCIError* err, const OCIDateTime* date, sb2* yr, ub1* mnth, ub1* dy);
    sword (*DateTimeGetTime)(void* hndl, OCIError* err, OCIDateTime* datetime, ub1* hr, ub1* mm, ub1* ss,
                             ub4* fsec);
    sword (*DateTimeGetTimeZoneOffset)(void* hndl, OCIError* err, const OCIDateTime* datetime, sb1* hr,
                                       sb1* mm);
    // Ends the call that runs on a server or service context now; from another thread.
    sword (*Break)(void* hndlp, OCIError* errhp);
};

// The files to try, in order: the client library names in $ORACLE_HOME/lib,
// $ORACLE_HOME and each folder of the library path, then the bare names for
// the system's own search.
std::vector<std::string> LibraryCandidates(const std::string& oracleHome, const std::string& libraryPath);

// Loads the table from the first candidate that opens and exports every
// function; raises the message that names what to install when none does.
TOciApi LoadLibrary(const std::vector<std::string>& candidates);

// The table in use: the one put in place by ReplaceApi, else the client
// library found from the environment (loaded once).
const TOciApi& Api();
// Tests: use this table until called again with nullptr.
void ReplaceApi(const TOciApi* api);

}  // namespace qm::oci
