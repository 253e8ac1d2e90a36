// The fields of a status page as a person choosing field names needs them:
// port by port, each field's name and the text ohmlet would write for it.
#ifndef OHMLET_TOOLS_FIELD_LIST_H_
#define OHMLET_TOOLS_FIELD_LIST_H_

#include <optional>
#include <string>
#include <string_view>

namespace ohmlet {

// After a line or two on how to read it, lists the ports of the status page in order, and under
// each its fields in the order of the page: the name, then the text ohmlet would write for it, or
// why a field gives none. A field whose name an earlier port already gives as text is marked with
// that port, since ohmlet takes the value from there. Lines end in LF. Nothing when the page has no
// "devstatus" object with a "ports" list.
std::optional<std::u16string> FieldList(std::u16string_view status_text,
                                        std::u16string_view decimal_separator);

}  // namespace ohmlet

#endif  // OHMLET_TOOLS_FIELD_LIST_H_
