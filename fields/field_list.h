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
// argument that reads that field. The argument is the plain name when the
// field is the one the name takes (the first port that gives it as text),
// else a selector: by the port's number, by its device kind, or for the
// gateway's fields by "devstatus"; a field that no argument reaches, or
// that a selector would write as UNKNOWN, says so. Lines end in LF.
// Nothing when the page has no "devstatus" object with a "ports" list.
// Linear in the page but for the ordered indexes it builds.
std::optional<std::u16string> FieldList(std::u16string_view status_text,
                                        std::u16string_view decimal_separator);

}  // namespace ohmlet::fields

#endif  // OHMLET_FIELDS_FIELD_LIST_H_
