#include "tests/wine/common/message_recorder.h"

#include "tests/wine/common/iat_patch.h"

namespace wine_test {
namespace {

int WINAPI record_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    recorded_boxes().push_back(
        {owner, text != nullptr ? text : "", caption != nullptr ? caption : "", type});
    return IDOK;
}

}  // namespace

std::vector<RecordedBox>& recorded_boxes() {
    static std::vector<RecordedBox> boxes;
    return boxes;
}

bool record_message_boxes(HMODULE module) {
    return patch_import(module, "USER32.dll", "MessageBoxA",
                        reinterpret_cast<void*>(&record_box)) != nullptr;
}

}  // namespace wine_test
