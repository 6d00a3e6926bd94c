#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/dac/UDacProvider.h"
#include "services/dac/oracle/UOciApi.h"

namespace qm {

// Oracle through OCI (UOciApi). Server is a net service name or any connect
// string; with the option Direct=True it is host:port:sid, host:port:sn=service
// or host:port:sid=sid. Options: ConnectMode ("cmNormal", "cmSYSDBA", ...),
// UseUnicode (text types reported as wide). Text travels as UTF-8; CharLength
// is accepted and changes nothing, buffers allow four bytes a character.
std::unique_ptr<TDacSession> CreateOracleSession(const TDacConnectParams& params);

// Registers this backend as the provider "Oracle".
void RegisterOracleProvider();

namespace UOracleProvider {

// The connect strings of a logon, tried in order; the next one only after
// an ORA-12505 (the listener knows no such SID). A plain direct text is a
// SID first, then a service name (EZConnect host:port/service).
std::vector<std::string> ConnectStrings(const std::string& server, bool direct);
// "cmSYSDBA " and the like (any case, blanks ignored) -> the session mode.
oci::ub4 SessionMode(const std::string& connectMode);
// The number of the first "ORA-nnnnn" of a message; 0 when there is none.
int ErrorCode(std::string_view message);
// The field type of a described column.
TFieldType FieldType(oci::ub2 dataType, oci::sb2 precision, oci::sb1 scale, oci::ub1 charsetForm,
                     bool useUnicode);
// An Oracle NUMBER in its internal form (without the length byte) as decimal text.
std::string DecodeNumber(const oci::ub1* bytes, std::size_t length);
// The 7-byte DATE form.
TDateTime DecodeDate(const oci::ub1* bytes);
void EncodeDate(TDateTime value, oci::ub1* bytes);
// The catalogue query of a metadata kind and its bind values (name, value).
std::string MetaDataSql(const std::string& kind, const TStringList& restrictions,
                        std::vector<std::pair<std::string, std::string>>& binds);

}  // namespace UOracleProvider

}  // namespace qm
