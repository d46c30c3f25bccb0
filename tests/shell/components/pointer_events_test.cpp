// The pointer event components: their tables, their forwarding of the event
// system's records, the made-up release and exit, and the long press timed
// in scaled game time, through the real V8.
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/components/ComponentsWrappers.h"
#include "tests/shell/components/components_test_support.h"

namespace {

using componenttest::ComponentsTest;
using engine::InputInjector;
using engine::script::MemberKind;
using StaticWrappers::ScriptBindingRegistry;
using vesko::test::ExpectMemberTable;

// In each expected row the slots after the member kind are the method callback, the getter and the
// setter. A property leaves the method slot null; a method fills it and leaves the getter null.
TEST(PointerEventTables, HoldTheirCallbackFieldsInOrder) {
  constexpr auto P = MemberKind::Property;
  {
    using W = StaticWrappers::Vesko_PointerEvent_Wrap;
    ExpectMemberTable(ScriptBindingRegistry::GetMemberTable_Vesko_PointerEvent_Wrap(), W::Constructor,
                      {{"onClick", "onClick", false, P, nullptr, W::G_onClick, W::S_onClick},
                       {"onPointerDown", "onPointerDown", false, P, nullptr, W::G_onPointerDown, W::S_onPointerDown},
                       {"onPointerUp", "onPointerUp", false, P, nullptr, W::G_onPointerUp, W::S_onPointerUp},
                       {"onDrag", "onDrag", false, P, nullptr, W::G_onDrag, W::S_onDrag}});
  }
  {
    using W = StaticWrappers::Vesko_LongPressEvent_Wrap;
    ExpectMemberTable(ScriptBindingRegistry::GetMemberTable_Vesko_LongPressEvent_Wrap(), W::Constructor,
                      {{"thresholdTime", "thresholdTime", false, P, nullptr, W::G_thresholdTime, W::S_thresholdTime},
                       {"onPress", "onPress", false, P, nullptr, W::G_onPress, W::S_onPress}});
  }
  {
    using W = StaticWrappers::Vesko_DragEvent_Wrap;
    ExpectMemberTable(ScriptBindingRegistry::GetMemberTable_Vesko_DragEvent_Wrap(), W::Constructor,
                      {{"onBeginDrag", "onBeginDrag", false, P, nullptr, W::G_onBeginDrag, W::S_onBeginDrag},
                       {"onDrag", "onDrag", false, P, nullptr, W::G_onDrag, W::S_onDrag},
                       {"onEndDrag", "onEndDrag", false, P, nullptr, W::G_onEndDrag, W::S_onEndDrag}});
  }
  {
    using W = StaticWrappers::Vesko_MoveEvent_Wrap;
    ExpectMemberTable(ScriptBindingRegistry::GetMemberTable_Vesko_MoveEvent_Wrap(), W::Constructor,
                      {{"onMove", "onMove", false, P, nullptr, W::G_onMove, W::S_onMove},
                       {"onEnter", "onEnter", false, P, nullptr, W::G_onEnter, W::S_onEnter},
                       {"onExit", "onExit", false, P, nullptr, W::G_onExit, W::S_onExit}});
  }
  {
    using W = StaticWrappers::Vesko_CustomEvent_Wrap;
    // The one method row among these five tables: W::M_TriggerCustomEvent takes the slot that is
    // null in the property rows.
    ExpectMemberTable(
        ScriptBindingRegistry::GetMemberTable_Vesko_CustomEvent_Wrap(), W::Constructor,
        {{"TriggerCustomEvent", "TriggerCustomEvent", false, MemberKind::Method, W::M_TriggerCustomEvent, nullptr},
         {"onCustomEvent", "onCustomEvent", false, P, nullptr, W::G_onCustomEvent, W::S_onCustomEvent}});
  }
}

// Puts a PointerEvent on a 100x100 image centred at (300, 250), so x 250 to 350 and y 200 to 300
// lie on the button. All four callbacks write to one log, which lets TakeLog show the order
// between different events as well as their number. An entry reads name, position, button.
class PointerEventTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    MakeCanvas();
    MakeImage("Button", 300, 250, 100, 100)->AddComponent<vesko::PointerEvent>();
    // The component is stored on global because the tests reach pe again from later Js calls.
    Js("global.pe = Engine.SceneObject.Find('Canvas/Button').GetComponent(Vesko.PointerEvent);"
       "pe.onClick = rec('click'); pe.onPointerDown = rec('down'); pe.onPointerUp = rec('up');"
       "pe.onDrag = rec('drag'); return ''");
  }
};

TEST_F(PointerEventTest, ForwardsTheEventSystemsRecords) {
  InputInjector::SetMousePosition({300, 250});
  InputInjector::PressButton(0);
  Frame();
  // The pointer moves (20, 10), about 22 pixels. That makes the press a drag, and the log below
  // then has an up but no click.
  InputInjector::SetMousePosition({320, 260});
  Frame();
  InputInjector::ReleaseButton(0);
  Frame();
  // Idle frames after the real release: if the component still counted itself as pressed, a
  // made-up "up 0,0 0" would appear here.
  Frames(2);
  EXPECT_EQ(TakeLog(), "down 300,250 0|drag 320,260 0|up 320,260 0");
  // Press and release are both fed before one frame. They must come out in the order down, up,
  // click, with no made-up release between them, although the button is no longer held when the
  // frame ends.
  InputInjector::PressButton(0);
  InputInjector::ReleaseButton(0);
  Frame();
  EXPECT_EQ(TakeLog(), "down 320,260 0|up 320,260 0|click 320,260 0");
}

TEST_F(PointerEventTest, AReleaseThatNeverArrivesIsMadeUpOnceWithAnEmptyRecord) {
  // The right button's release reaches the component after the frame that
  // found the primary button not held.
  InputInjector::SetMousePosition({300, 250});
  // Button 1 goes down while the primary button stays up, so the check for a lost release fires in
  // the same frame as the press. The made-up record carries position 0,0 and button 0, not the
  // 300,250 and 1 of the press.
  InputInjector::PressButton(1);
  Frame();
  EXPECT_EQ(TakeLog(), "down 300,250 1|up 0,0 0");
  // No further entry may come from these frames: the made-up release cleared the pressed flag.
  Frames(2);
  // The real release is still forwarded, followed by its click. A script can therefore see two ups
  // for one down, and an onPointerUp handler has to cope with that.
  InputInjector::ReleaseButton(1);
  Frame();
  EXPECT_EQ(TakeLog(), "up 300,250 1|click 300,250 1");
}

TEST_F(PointerEventTest, DisablingWhilePressedMakesUpOneRelease) {
  InputInjector::SetMousePosition({300, 250});
  InputInjector::PressButton(0);
  Frame();
  // The first disabling makes up the release and clears the flag; the second finds nothing
  // pending, so only one "up 0,0 0" is logged.
  Js("pe.enabled = false; pe.enabled = true; pe.enabled = false; return ''");
  EXPECT_EQ(TakeLog(), "down 300,250 0|up 0,0 0");
  // Without a callback the flag still clears: nothing later.
  Js("pe.enabled = true; pe.onPointerUp = null; pe.onClick = null; return ''");
  // The button has been held since the press above. With onPointerUp and onClick both null, its
  // release passes through the component without an entry.
  InputInjector::ReleaseButton(0);
  Frames(2);
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(PointerEventTest, ACallbackThatThrowsIsLoggedAndDispatchGoesOn) {
  // Captures the engine's log, which is separate from the script-side log that TakeLog reads. It
  // has to exist before the callback throws.
  engine::LogCapture log;
  Js("pe.onPointerDown = () => { throw new Error('no thanks'); }; return ''");
  InputInjector::SetMousePosition({300, 250});
  // Down, up and click fall into one frame, so the exception from onPointerDown comes before the
  // other two dispatches and must not stop them.
  InputInjector::PressButton(0);
  InputInjector::ReleaseButton(0);
  Frame();
  EXPECT_EQ(TakeLog(), "up 300,250 0|click 300,250 0");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no thanks"));
}

TEST_F(ComponentsTest, MoveEventReportsAPendingExitWhenDisabled) {
  MakeCanvas();
  MakeImage("Crate", 300, 250, 100, 100)->AddComponent<vesko::MoveEvent>();
  Js("global.me = Engine.SceneObject.Find('Canvas/Crate').GetComponent(Vesko.MoveEvent);"
     "me.onEnter = rec('enter'); me.onExit = rec('exit'); me.onMove = rec('move'); return ''");
  InputInjector::SetMousePosition({300, 250});
  Frame();
  InputInjector::SetMousePosition({310, 250});
  Frame();
  // Disabling with the pointer still inside reports the exit with an empty record, "exit 0,0 0".
  // Doing it again adds nothing.
  Js("me.enabled = false; me.enabled = false; return ''");
  EXPECT_EQ(TakeLog(), "enter 300,250 0|move 310,250 0|exit 0,0 0");
  // No frame runs between disabling and enabling, so the event system still counts the pointer as
  // inside the image. Moving to x 900 therefore gives an exit with no new enter before it.
  Js("me.enabled = true; return ''");
  InputInjector::SetMousePosition({900, 250});
  Frame();
  Js("me.enabled = false; return ''");
  // The real exit is forwarded though its enter was already reported gone;
  // disabling after it reports nothing.
  EXPECT_EQ(TakeLog(), "exit 900,250 0");
}

TEST_F(ComponentsTest, DragEventForwardsBeginDragAndEnd) {
  MakeCanvas();
  MakeImage("Handle", 300, 250, 100, 100)->AddComponent<vesko::DragEvent>();
  Js("const d = Engine.SceneObject.Find('Canvas/Handle').GetComponent(Vesko.DragEvent);"
     "d.onBeginDrag = rec('begin'); d.onDrag = rec('drag'); d.onEndDrag = rec('end'); return ''");
  InputInjector::SetMousePosition({300, 250});
  InputInjector::PressButton(0);
  Frame();
  // Five pixels are too few to start a drag, so this frame logs nothing.
  InputInjector::SetMousePosition({305, 250});
  Frame();
  // Now 100 pixels from the press. Begin and the first drag arrive in the same frame, and both
  // carry the current position 400,250, not the point where the button went down.
  InputInjector::SetMousePosition({400, 250});
  Frame();
  InputInjector::ReleaseButton(0);
  Frame();
  EXPECT_EQ(TakeLog(), "begin 400,250 0|drag 400,250 0|end 400,250 0");
}

TEST_F(ComponentsTest, CustomEventCallsItsCallbackWhenTriggered) {
  // The first trigger runs with no callback set and must do nothing. Only the two after the
  // assignment count, hence "2".
  EXPECT_EQ(Js("const c = new Engine.SceneObject('c').AddComponent(Vesko.CustomEvent); c.TriggerCustomEvent();"
               "let n = 0; c.onCustomEvent = () => ++n; c.TriggerCustomEvent(); c.TriggerCustomEvent(); return n"),
            "2");
}

// Holds at a fixed frame time of 0.25 s: the press lands in one frame, the
// per-frame test runs in each later one, the release in the frame it is fed.
TEST_F(ComponentsTest, LongPressReportsLongOnceWhileHeldAndShortOnRelease) {
  struct Case {
    // Pasted into the script as source text, which is how a case can give NaN.
    const char* threshold;
    int heldFrames;  // frames after the press frame, before the release frame
    float timeScale;
    // The whole expected log; empty means that onPress was not called at all.
    const char* log;
  };
  // With h held frames the per-frame tests see 0, 0.25 and so on up to h * 0.25 s, and the release
  // comes at (h + 1) * 0.25 s. Long needs a test at or past the threshold; short needs a release
  // strictly below it. A release exactly at the threshold is neither, and NaN fails both
  // comparisons.
  const Case cases[] = {
      {"1", 2, 1, "false"},  // released at 0.75
      {"1", 3, 1, ""},       // released at exactly 1.0, before that frame's test
      {"1", 4, 1, "true"},   // 1.0 reached at a test; the release then reports nothing
      {"0.5", 1, 1, ""},     // released exactly at the threshold, before that frame's test
      {"0", 0, 1, "true"},   // the press frame's own test finds it long
      {"NaN", 6, 1, ""},     // never compares
      {"1", 8, 0, "false"},  // time stands still: only short presses
  };
  MakeCanvas();
  MakeImage("Hold", 300, 250, 100, 100)->AddComponent<vesko::LongPressEvent>();
  Js("global.lp = Engine.SceneObject.Find('Canvas/Hold').GetComponent(Vesko.LongPressEvent);"
     "lp.onPress = (long) => log.push(String(long)); return lp.thresholdTime");
  InputInjector::SetMousePosition({300, 250});
  // The cases share one component, so each also shows that the case before it left no pressed or
  // reported state behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.threshold) + " held " + std::to_string(c.heldFrames));
    Js(std::string("lp.thresholdTime = ") + c.threshold + "; return ''");
    engine::Time::SetTimeScale(c.timeScale);
    InputInjector::PressButton(0);
    Frame();
    Frames(c.heldFrames);
    InputInjector::ReleaseButton(0);
    Frame();
    // Gives a late or repeated report time to show up in this case's log rather than in the next
    // one.
    Frames(3);
    EXPECT_EQ(TakeLog(), c.log);
  }
  // The time scale is static and the last case leaves it at 0, which would stop the clock for
  // whatever runs next.
  engine::Time::SetTimeScale(1);
  EXPECT_EQ(Js("return new Vesko.LongPressEvent().thresholdTime"), "1");
}

TEST_F(ComponentsTest, LeavingTheObjectWhileHeldReportsNothing) {
  MakeCanvas();
  MakeImage("Hold", 300, 250, 100, 100)->AddComponent<vesko::LongPressEvent>();
  Js("const lp = Engine.SceneObject.Find('Canvas/Hold').GetComponent(Vesko.LongPressEvent);"
     "lp.thresholdTime = 0.5; lp.onPress = (long) => log.push(String(long)); return ''");
  InputInjector::SetMousePosition({300, 250});
  InputInjector::PressButton(0);
  Frame();
  // The pointer leaves in the frame after the press. At 0.25 s a frame, these four frames bring
  // the time since the press to 1.0 s, twice the threshold, yet no long press is reported. The
  // release outside does not count as a short one either.
  InputInjector::SetMousePosition({900, 250});
  Frames(4);
  InputInjector::ReleaseButton(0);
  Frames(2);
  EXPECT_EQ(TakeLog(), "");
}

}  // namespace
