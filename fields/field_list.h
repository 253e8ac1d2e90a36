// The fields of a status page as a person choosing field names needs them:
// the gateway's own and port by port, each field's name, the text ohmlet
// would write for it and the argument that reads it.
#ifndef OHMLET_FIELDS_FIELD_LIST_H_
#define OHMLET_FIELDS_FIELD_LIST_H_

#include <optional>
#include <string>
#include <string_view>

namespace ohmlet::fields {

// After a few lines on how to read it, lists the fields of "devstatus"
// itself (its "ports" list aside), then the ports of the status page in
// order, and under each its fields in the order of the page: the name, the
// text ohmlet would write for it, or why a field gives none, and the
// argument that reads that field. The argument is the first of the plain
// name, the name at the port's number and the name at its device kind (for
// the gateway's fields, the name at "devstatus") for which LookUpField reads
// that very field and writes the text listed; a field that no argument
// reaches, or that a selector reaches but writes as UNKNOWN, says so. Lines
// end in LF. Nothing when the page has no "devstatus" object with a "ports"
// list. Each candidate is looked up once, and a lookup walks the ports, so
// the time would grow with the fields times the ports: the lookups are
// bounded to about a second's work in all, past which a field's argument
// says that it was not looked up (only pages of thousands of ports with
// fields of their own reach the bound).
std::optional<std::u16string> FieldList(std::u16string_view status_text,
                                        std::u16string_view decimal_separator);

}  // namespace ohmlet::fields

#endif  // OHMLET_FIELDS_FIELD_LIST_H_
