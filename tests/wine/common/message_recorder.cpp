/*
 * Collects the message boxes of a patched module in one list for the whole process. Once
 * record_message_boxes has redirected the module's MessageBoxA import, each call lands in
 * record_box, which appends its arguments. take_recorded_messages then checks the entries, turns
 * their texts into message ids and empties the list. Boxes shown before the patch are not
 * recorded.
 */
#include "tests/wine/common/message_recorder.h"

#include <gtest/gtest.h>

#include "tests/wine/common/iat_patch.h"

namespace wine_test {
namespace {

int WINAPI record_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    recorded_boxes().push_back(
        {owner, text != nullptr ? text : "", caption != nullptr ? caption : "", type});
    // Answers at once as if OK had been pressed, so the test does not wait for a person.
    return IDOK;
}

}  // namespace

std::vector<RecordedBox>& recorded_boxes() {
    static std::vector<RecordedBox> boxes;
    return boxes;
}

std::vector<platform::MessageId> take_recorded_messages() {
    std::vector<platform::MessageId> out;
    for (const RecordedBox& box : recorded_boxes()) {
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.caption, platform::caption().gbk);
        EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
        bool known = false;
        // The search goes on after a match, so a text shared by two ids would yield both.
        for (const platform::MessageText& m : platform::all_messages()) {
            if (box.text == m.gbk) {
                out.push_back(m.id);
                known = true;
            }
        }
        EXPECT_TRUE(known) << "a box with no known text: " << box.text;
    }
    recorded_boxes().clear();
    return out;
}

bool record_message_boxes(HMODULE module) {
    return patch_import(module, "USER32.dll", "MessageBoxA",
                        reinterpret_cast<void*>(&record_box)) != nullptr;
}

}  // namespace wine_test
