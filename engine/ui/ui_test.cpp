/*
 * Checks pointer handling, drawing, layout and gamepad focus by running a test runtime frame by
 * frame and looking at what reached the widgets. Typically a test builds widgets under one canvas,
 * schedules touches or pad input on a script, steps frames and then reads a Counter component that
 * the buttons' bindings call by name. Where the pointer itself does not matter, presses go
 * straight through the Ui instead. Expected positions rest on a 1280 x 720 reference, so reference
 * and screen pixels are the same unless a test sets another screen size.
 */
#include "engine/ui/ui.h"

#include <map>

#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/button.h"
#include "engine/ui/button_focus.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/joystick.h"
#include "engine/ui/slider.h"

namespace engine {
namespace {

using testing::kTestFrame;

// The far end of a button binding.
class Counter : public Behaviour {
public:
    int count = 0;
    std::string said;
    void Count() { ++count; }
    // Ends each word with a separator, so one string shows which calls came, how often and in what
    // order, as in "AimUp;AimDown;".
    void Say(std::string what) { said += what + ";"; }
    // Bindings find a method by the string given here, alone or after the type's name as in
    // "Counter.Say", and scene files name the type "Counter". Changing a string breaks the tests
    // that use it.
    static void Describe(TypeInfo<Counter>& t) {
        t.Name("Counter");
        t.Operation("Count", &Counter::Count);
        t.Operation("Say", &Counter::Say);
    }
};

class UiTest : public testing::RuntimeFixture {
protected:
    Input& input = runtime.Get<Input>();
    Ui& ui = runtime.Get<Ui>();
    // Members are built in the order they are declared, so the canvas object must come before the
    // canvas put on it. The name "Target" below is part of the messages that the binding test
    // expects.
    GameObject& canvasObject = Object("Canvas");
    Canvas& canvas = canvasObject.AddComponent<Canvas>();
    Counter& counter = Object("Target").AddComponent<Counter>();

    // A widget under `parent` at a centre in reference pixels from the bottom-left.
    RectTransform& Widget(GameObject& parent, const char* name, Vector2 center, Vector2 size) {
        GameObject& object = Object(name);
        object.transform().SetParent(&parent.transform(), false);
        auto& rect = object.AddComponent<RectTransform>();
        // With both anchors on the parent's bottom-left corner, the position counts from that
        // corner and sizeDelta is the size itself. A centre of (640, 360) with size (200, 100)
        // covers x 540 to 740 and y 310 to 410.
        rect.anchorMin = rect.anchorMax = {0.0f, 0.0f, 0.0f};
        rect.anchoredPosition = {center.x, center.y, 0.0f};
        rect.sizeDelta = {size.x, size.y, 0.0f};
        return rect;
    }
    Button& MakeButton(GameObject& parent, Vector2 center = {640.0f, 360.0f}) {
        GameObject& object = Widget(parent, "Button", center, {200.0f, 100.0f}).gameObject();
        object.AddComponent<Image>();
        auto& button = object.AddComponent<Button>();
        // This binding is entry 0 of each button made here, so the first Click listener a test
        // adds becomes entry 1, the index seen in messages such as "onClickOperations/1".
        button.AddListener(Button::Event::Click, counter.gameObject(), "Count");
        return button;
    }
    void Tap(Vector2 at) {
        input.UseScript().Tap(at, 0.0);
        // The finger goes down in the first frame and has come up by the second; a single step
        // would end before the click.
        StepFrames(2);
    }
};

// Runs the same button through a tap and through Press, which must agree: a usable button counts
// to 1 and then 2, while one with a single condition spoiled stays at 0 and Press returns false.
TEST_F(UiTest, AButtonClicksByTapAndByPressOnlyWhenItCanBeUsed) {
    struct Case {
        const char* name;
        void (*spoil)(Button&, CanvasGroup&);
    };
    const Case cases[] = {
        {"usable", [](Button&, CanvasGroup&) {}},
        {"object inactive", [](Button& b, CanvasGroup&) { b.gameObject().SetActive(false); }},
        {"panel inactive", [](Button&, CanvasGroup& g) { g.gameObject().SetActive(false); }},
        {"button disabled", [](Button& b, CanvasGroup&) { b.SetEnabled(false); }},
        {"not interactable", [](Button& b, CanvasGroup&) { b.interactable = false; }},
        {"group not interactable", [](Button&, CanvasGroup& g) { g.interactable = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The panel fills the whole reference area, so the button's default centre within it is
        // also the centre of the screen, where the tap lands.
        GameObject& panel =
            Widget(canvasObject, "Panel", {640.0f, 360.0f}, {1280.0f, 720.0f}).gameObject();
        auto& group = panel.AddComponent<CanvasGroup>();
        Button& button = MakeButton(panel);
        c.spoil(button, group);
        // Going through string_view compares the characters; == on two const char pointers would
        // compare addresses.
        const bool usable = std::string_view(c.name) == "usable";
        counter.count = 0;
        Tap({640.0f, 360.0f});
        EXPECT_EQ(counter.count, usable ? 1 : 0);
        EXPECT_EQ(ui.Press(button), usable);
        EXPECT_EQ(counter.count, usable ? 2 : 0);
        // Every case uses the same spot. If the usable button of the first case stayed, it would
        // take the tap in the "object inactive" case and the count would be 1 instead of 0.
        runtime.Destroy(panel);
        StepFrames(1);
    }
}

TEST_F(UiTest, TheTopmostWidgetTakesThePointerAndTouchesStillReachInput) {
    Button& button = MakeButton(canvasObject);
    // The button covers x 540 to 740 and y 310 to 410, so this is exactly its top right corner,
    // and the next tap is 5 px past its right edge.
    Tap({740.0f, 410.0f});  // the corner counts
    EXPECT_EQ(counter.count, 1);
    Tap({745.0f, 360.0f});  // outside
    EXPECT_EQ(counter.count, 1);

    // A panel drawn over the button hides it, unless its group lets pointers through.
    GameObject& cover =
        Widget(canvasObject, "Cover", {640.0f, 360.0f}, {400.0f, 400.0f}).gameObject();
    // The cover comes later in the hierarchy than the button, so it lies on top. Its image catches
    // the pointer, and as no button sits above it in the hierarchy, the tap goes nowhere.
    cover.AddComponent<Image>();
    EXPECT_EQ(ui.Raycast({640.0f, 360.0f}), &cover);
    Tap({640.0f, 360.0f});
    EXPECT_EQ(counter.count, 1);
    cover.AddComponent<CanvasGroup>().blocksRaycasts = false;
    Tap({640.0f, 360.0f});
    EXPECT_EQ(counter.count, 2);

    // A canvas with a higher sorting order lies on top of the first.
    GameObject& overlay = Object("Overlay");
    overlay.AddComponent<Canvas>().sortingOrder = 1;
    Widget(overlay, "Blocker", {640.0f, 360.0f}, {50.0f, 50.0f}).gameObject().AddComponent<Image>();
    // With 2 against the overlay's 1, the first canvas is in front again and Blocker no longer
    // hides the point. The cover is still above the button but lets pointers through, so the
    // button is found.
    canvas.sortingOrder = 2;
    EXPECT_EQ(ui.ButtonAt({640.0f, 360.0f}), &button);

    // The touch on the button is a touch for the game too.
    input.UseScript().Tap({640.0f, 360.0f}, 0.0);
    // One frame only, so that the finger is still down when the touches are counted.
    StepFrames(1);
    EXPECT_EQ(input.touchCount(), 1);
}

// Covers both halves of the rule: finger 0 goes down on the button and lifts at x 1000, past the
// edge at 740, and finger 1 goes down on empty canvas and lifts over the button. The half second
// outlasts both, as the second ends at 0.3 s.
TEST_F(UiTest, AClickNeedsThePointerToComeUpOverTheSameButton) {
    MakeButton(canvasObject);
    ScriptedInput& script = input.UseScript();
    script.Touch(0, {640.0f, 360.0f}, {1000.0f, 360.0f}, 0.0, 0.1);  // slides off
    script.Touch(1, {100.0f, 100.0f}, {640.0f, 360.0f}, 0.2, 0.1);   // slides on
    StepSeconds(0.5f);
    EXPECT_EQ(counter.count, 0);
}

TEST_F(UiTest, HoldEventsRunWhileTheFingerIsDownAndBindingsCarryArguments) {
    Button& button = MakeButton(canvasObject);
    button.AddListener(Button::Event::PointerDown, counter.gameObject(), "Say", "AimUp");
    button.AddListener(Button::Event::PointerUp, counter.gameObject(), "Counter.Say", "AimDown");
    input.UseScript().Touch(0, {640.0f, 360.0f}, {640.0f, 360.0f}, 0.0, 0.2);
    // Two frames in, the touch of 0.2 s is still held, so only the down event has run. The next
    // step of 0.3 s goes past its end and brings the up event and, as the finger never moved, the
    // click.
    StepFrames(2);
    EXPECT_EQ(counter.said, "AimUp;");
    EXPECT_TRUE(button.pressed());
    StepSeconds(0.3f);
    EXPECT_EQ(counter.said, "AimUp;AimDown;");
    EXPECT_EQ(counter.count, 1);
    EXPECT_FALSE(button.pressed());
}

// The button ends up with three entries: Count, the unknown Fly, and Count again. Two presses
// therefore give 2 x 2 = 4 counts, while the warning about Fly is logged once and not once per
// press.
TEST_F(UiTest, BrokenBindingsAreReportedAndTheRestStillRun) {
    Button& button = MakeButton(canvasObject);
    button.AddListener(Button::Event::Click, counter.gameObject(), "Fly");
    button.AddListener(Button::Event::Click, counter.gameObject(), "Count");
    EXPECT_EQ(button.CheckBindings(),
              "onClickOperations/1: object 'Target' has no component with the operation 'Fly'");
    ui.Press(button);
    ui.Press(button);
    EXPECT_EQ(counter.count, 4);
    EXPECT_EQ(LogCount("'Target' has no operation 'Fly'"), 1u);

    Button& lists = MakeButton(canvasObject);
    // Pushing to one list alone puts the lists out of step, which AddListener does not do: two
    // operations now face one target.
    lists.onClickOperations.push_back("Count");
    EXPECT_EQ(lists.CheckBindings(), "onClickOperations has 2 entries but onClickTargets has 1");
    lists.onClickOperations.pop_back();
    // More arguments than targets is an error, but fewer is allowed: the scene test below gives
    // one argument for two targets.
    lists.onClickArguments = {"a", "b"};
    EXPECT_EQ(lists.CheckBindings(),
              "onClickArguments has 2 entries but onClickTargets has only 1");

    // The target goes but the button stays, so Press still returns true; its result tells whether
    // the button took the event, not whether a binding ran.
    runtime.Destroy(counter.gameObject());
    StepFrames(1);
    EXPECT_TRUE(ui.Press(button));  // the click happens; its bindings have nowhere to go
    EXPECT_TRUE(Logged("entry 0 has no target"));
}

TEST_F(UiTest, ButtonsSwitchObjectsAndComponentsThroughTheBuiltInOperations) {
    GameObject& door = Object("Door");
    // A second Counter, on another object, so that switching this one off cannot be confused with
    // the one that counts the clicks.
    Counter& lock = door.AddComponent<Counter>();
    Button& button = MakeButton(canvasObject);
    button.AddListener(Button::Event::Click, door, "Counter.SetEnabled", "false");
    // The button hides itself by its own last entry, after the count and the lock have been dealt
    // with.
    button.AddListener(Button::Event::Click, button.gameObject(), "SetActive", "false");
    EXPECT_EQ(button.CheckBindings(), "");
    ui.Press(button);
    EXPECT_FALSE(lock.enabled());
    EXPECT_FALSE(button.gameObject().activeSelf());
    EXPECT_EQ(counter.count, 1) << "the component's own operation still ran first";

    // A wrong argument or a missing component is refused when checked, and warned of once
    // (the other entries still run) when pressed anyway.
    Button& broken = MakeButton(canvasObject, {100.0f, 100.0f});
    broken.AddListener(Button::Event::Click, door, "SetActive", "yes");
    EXPECT_EQ(broken.CheckBindings(),
              "onClickOperations/1: SetActive takes \"true\" or \"false\", not \"yes\"");
    // Mends the argument of entry 1, so the next check gets past it and reports entry 2, the
    // Joystick that the door does not have.
    broken.onClickArguments.back() = "false";
    broken.AddListener(Button::Event::Click, door, "Joystick.SetEnabled", "true");
    EXPECT_EQ(broken.CheckBindings(),
              "onClickOperations/2: Joystick.SetEnabled object 'Door' has no component Joystick");
    ui.Press(broken);
    ui.Press(broken);
    EXPECT_FALSE(door.activeSelf());
    // One count from the first button plus one from each of the two presses here makes 3, so the
    // failing entry stops neither the others nor the second press.
    EXPECT_EQ(counter.count, 3);
    EXPECT_EQ(LogCount("has no component Joystick"), 1u);
}

TEST_F(UiTest, SceneFilesBindButtonsAndRefuseListsThatDoNotFit) {
    // The scene text names the type "Counter", which is this test's own and must be registered
    // before the text is read.
    runtime.Get<ComponentRegistry>().Register<Counter>();
    Assets& assets = runtime.Get<Assets>();
    std::string error;
    auto builder = assets.PrepareSceneText("Menu.json", R"({"objects": [
        {"id": "mm", "name": "MissionManager", "components": [{"type": "Counter"}]},
        {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1280, 720, 0]}],
         "children": [{"name": "Accept", "components": [
            {"type": "RectTransform", "sizeDelta": [200, 80, 0]}, {"type": "Image", "color": "#20A040"},
            {"type": "Button", "onClickTargets": ["@mm", "@mm"], "onClickOperations": ["Say", "Counter.Count"],
             "onClickArguments": ["Race1"]}]}]}]})",
                                           error);
    // Stops the test here if the text was refused, since the next line calls the builder.
    ASSERT_TRUE(builder) << error;
    (*builder)(runtime);
    StepFrames(1);
    Tap({640.0f, 360.0f});
    // This is the Counter made from the scene text, not the fixture's own. The single argument
    // belongs to the first entry, so Say gets "Race1" and Count runs without one.
    const auto* target = runtime.Find("MissionManager")->GetComponent<Counter>();
    EXPECT_EQ(target->said, "Race1;");
    EXPECT_EQ(target->count, 1);

    // A null target still counts as an entry, so one target faces no operations and the whole
    // scene is refused, with the file's name in the error.
    EXPECT_FALSE(assets.PrepareSceneText("Bad.json", R"({"objects": [{"name": "B", "components": [
        {"type": "Button", "onClickTargets": [null], "onClickOperations": []}]}]})",
                                         error));
    EXPECT_NE(error.find("Bad.json"), std::string::npos) << error;
    EXPECT_NE(error.find("onClickOperations has 0 entries but onClickTargets has 1"),
              std::string::npos)
        << error;
}

TEST_F(UiTest, CanvasGroupAlphaStaysWithinRangeAndNestedGroupsMultiply) {
    GameObject& outer =
        Widget(canvasObject, "Outer", {640.0f, 360.0f}, {400.0f, 400.0f}).gameObject();
    GameObject& inner = Widget(outer, "Inner", {100.0f, 100.0f}, {50.0f, 50.0f}).gameObject();
    auto& outerGroup = outer.AddComponent<CanvasGroup>();
    auto& innerGroup = inner.AddComponent<CanvasGroup>();
    auto& image = inner.AddComponent<Image>();
    image.color = {1.0f, 0.0f, 0.0f, 0.8f};

    outerGroup.SetAlpha(1.7f);
    EXPECT_EQ(outerGroup.alpha(), 1.0f);
    outerGroup.SetAlpha(-0.2f);
    EXPECT_EQ(outerGroup.alpha(), 0.0f);
    // About five steps of 0.2 lead from 0 to 1 and the rest are cut back to 1, so the exact
    // comparison below holds despite float rounding.
    for (int frame = 0; frame < 10; ++frame)
        outerGroup.SetAlpha(outerGroup.alpha() + 0.2f);  // a fade-in
    EXPECT_EQ(outerGroup.alpha(), 1.0f);

    // The groups multiply to 0.5 x 0.5 = 0.25, and the image's own alpha of 0.8 brings the drawn
    // colour to 0.2. Only the inner object has an image, hence the single draw item.
    outerGroup.SetAlpha(0.5f);
    innerGroup.SetAlpha(0.5f);
    EXPECT_FLOAT_EQ(innerGroup.effectiveAlpha(), 0.25f);
    const auto& drawn = ui.DrawList();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_FLOAT_EQ(drawn[0].color.a, 0.8f * 0.25f);
    innerGroup.ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(innerGroup.effectiveAlpha(), 0.5f);
    // A disabled group drops out of the product, so the inner one is back at 0.5 although it heeds
    // its parents again.
    outerGroup.SetEnabled(false);
    innerGroup.ignoreParentGroups = false;
    EXPECT_FLOAT_EQ(innerGroup.effectiveAlpha(), 0.5f);
}

// Two groups on one object combine like nested ones: alphas multiply, 0.5 x 0 = 0, and a single
// group that says no to raycasts or interaction is enough. Undoing the second must leave the fade
// at 0.5 x 1 = 0.5.
TEST_F(UiTest, EveryGroupOnAnObjectCountsSoASecondOneCanHideAPanelOnScreen) {
    GameObject& panel =
        Widget(canvasObject, "Panel", {640.0f, 360.0f}, {400.0f, 400.0f}).gameObject();
    auto& fade = panel.AddComponent<CanvasGroup>();  // the panel's own fade
    fade.SetAlpha(0.5f);
    // The panel covers x 440 to 840 and y 160 to 560, so (200, 200) within it is (640, 360) on the
    // screen.
    Button& button = MakeButton(panel, {200.0f, 200.0f});  // the middle of the screen
    auto& hider = panel.AddComponent<CanvasGroup>();
    hider.SetAlpha(0.0f);
    hider.blocksRaycasts = false;
    hider.interactable = false;
    for (const UiDrawItem& item : ui.DrawList()) EXPECT_EQ(item.color.a, 0.0f);
    EXPECT_EQ(ui.ButtonAt({640.0f, 360.0f}), nullptr);
    EXPECT_FALSE(Ui::IsInteractable(button));
    EXPECT_FALSE(ui.Press(button));

    hider.SetAlpha(1.0f);
    hider.blocksRaycasts = hider.interactable = true;
    ASSERT_FALSE(ui.DrawList().empty());
    EXPECT_FLOAT_EQ(ui.DrawList()[0].color.a, 0.5f);  // the fade alone again
    EXPECT_EQ(ui.ButtonAt({640.0f, 360.0f}), &button);
    EXPECT_TRUE(ui.Press(button));
}

TEST_F(UiTest, AnImageClippedToItsParentIsDrawnOnlyWithinIt) {
    GameObject& frame =
        Widget(canvasObject, "Frame", {170.0f, 600.0f}, {300.0f, 34.0f}).gameObject();
    RectTransform& fill = Widget(frame, "Fill", {150.0f, 17.0f}, {300.0f, 34.0f});
    fill.gameObject().AddComponent<Image>().clipToParent = true;
    struct Case {
        float slide;  // [Units: px] of the fill to the left of its frame
        float drawnX, drawnWidth;
    };
    for (const Case c :
         {Case{0.0f, 20.0f, 300.0f}, Case{90.0f, 20.0f, 210.0f}, Case{400.0f, 0.0f, 0.0f}}) {
        SCOPED_TRACE(c.slide);
        // The frame covers x 20 to 320, and at slide 0 the fill matches it. At 90 the fill covers
        // -70 to 230, of which 20 to 230 is inside, 210 px wide. At 400 it ends at -80 and nothing
        // is left.
        fill.anchoredPosition.x = 150.0f - c.slide;
        const auto& drawn = ui.DrawList();
        if (c.drawnWidth == 0.0f) {
            EXPECT_TRUE(drawn.empty());  // wholly out of its frame: nothing
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_FLOAT_EQ(drawn[0].rect.x, c.drawnX);
        EXPECT_FLOAT_EQ(drawn[0].rect.width, c.drawnWidth);
    }
}

TEST_F(UiTest, SliderValueIsClampedAndMovesTheFill) {
    GameObject& object =
        Widget(canvasObject, "Slider", {640.0f, 360.0f}, {400.0f, 20.0f}).gameObject();
    // With no size or offset of its own, the fill's rectangle comes from its anchors alone. The
    // slider moves anchorMax.x, so a value of 50 in 0 to 100 puts the right edge at half the
    // parent's width.
    RectTransform& fill = Widget(object, "Fill", {0.0f, 0.0f}, {0.0f, 0.0f});
    auto& slider = object.AddComponent<Slider>();
    slider.fillRect = fill;
    slider.maxValue = 100.0f;
    struct Case {
        float set, value, fill;
    };
    for (const Case& c :
         {Case{50.0f, 50.0f, 0.5f}, Case{150.0f, 100.0f, 1.0f}, Case{-25.0f, 0.0f, 0.0f}}) {
        slider.SetValue(c.set);
        EXPECT_EQ(slider.value(), c.value);
        EXPECT_FLOAT_EQ(fill.anchorMax.x, c.fill);
    }
    slider.wholeNumbers = true;
    slider.SetValue(62.5f);
    EXPECT_EQ(slider.value(), 62.0f);  // halves to the even neighbour
    slider.maxValue = 40.0f;           // a narrowed range clamps what is stored
    EXPECT_EQ(slider.value(), 40.0f);
    // An empty range would mean dividing zero by zero; the normalized value is expected to be 0
    // instead.
    slider.minValue = slider.maxValue = 5.0f;
    EXPECT_EQ(slider.normalizedValue(), 0.0f);
}

TEST_F(UiTest, AJoystickFeedsTheAxesUntilReleasedOrHidden) {
    input.UseScript().SetScreenSize(2560, 1440);  // twice the reference: 50 reference px = 100 px
    StepFrames(1);
    GameObject& panel =
        Widget(canvasObject, "Controls", {640.0f, 360.0f}, {1280.0f, 720.0f}).gameObject();
    RectTransform& stickRect = Widget(panel, "Stick", {200.0f, 200.0f}, {120.0f, 120.0f});
    auto& stick = stickRect.gameObject().AddComponent<Joystick>();
    // Positions are in screen pixels: the centre (200, 200) in reference pixels times the scale of
    // 2 gives (400, 400).
    const Vector3 rest = stickRect.position();
    EXPECT_EQ(rest, Vector3(400.0f, 400.0f, 0.0f));

    ScriptedInput& script = input.UseScript();
    // Half way through this drag the finger is +50, -100 reference px from the rest.
    script.Touch(2, {400.0f, 400.0f}, {600.0f, 0.0f}, 0.0, 10 * kTestFrame);
    script.Touch(5, {2000.0f, 700.0f}, {2200.0f, 700.0f}, 0.0, 0.5);  // a camera drag elsewhere
    // The first frame shows the finger at its start, so the sixth shows it 5/10 of the way, at
    // (500, 200). That is +100, -200 screen px or +50, -100 reference px, and over a reach of 100
    // the axes read 0.5 and -1. The other finger must not disturb them.
    StepFrames(6);
    EXPECT_NEAR(input.GetAxis("Horizontal"), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), -1.0f);  // held to its range
    EXPECT_NEAR(stickRect.position().x, 500.0f, 0.01f);
    EXPECT_FLOAT_EQ(stickRect.position().y, 200.0f);  // stopped at 100 reference px
    // Eleven frames in all outlast the drag of ten, so the stick is let go, the axes fall to 0 and
    // it returns to its rest.
    StepFrames(5);
    EXPECT_FALSE(stick.held());
    EXPECT_EQ(input.GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(stickRect.position(), rest);

    // This drag lasts 1 s and is checked at 0.5 s, so the finger is still down when the panel is
    // hidden.
    input.UseScript().Touch(0, {400.0f, 400.0f}, {500.0f, 400.0f}, 0.0, 1.0);
    StepSeconds(0.5f);
    EXPECT_GT(input.GetAxis("Horizontal"), 0.0f);
    panel.SetActive(false);  // the on-foot controls give way to the driving controls
    // No frame is stepped after hiding, so the axis must drop to 0 at once; otherwise a held
    // direction would outlive its control.
    EXPECT_EQ(input.GetAxis("Horizontal"), 0.0f);
}

TEST_F(UiTest, RectanglesFollowAnchorsPivotAndCanvasScale) {
    input.UseScript().SetScreenSize(1920, 1080);  // 1.5 times the reference
    StepFrames(1);
    RectTransform& bar = Widget(canvasObject, "Bar", {0.0f, 0.0f}, {-20.0f, 40.0f});
    bar.anchorMin = {0.0f, 1.0f, 0.0f};  // stretched along the top edge
    bar.anchorMax = {1.0f, 1.0f, 0.0f};
    bar.pivot = {0.0f, 1.0f, 0.0f};
    // In reference pixels the bar starts at x 10, its top is at 720 - 10 = 710 and its bottom at
    // 670, and it is 1280 - 20 = 1260 wide and 40 high. Times 1.5 that is 15, 1005, 1890 and 60.
    bar.anchoredPosition = {10.0f, -10.0f, 0.0f};
    EXPECT_EQ(bar.screenRect(), (Rect{15.0f, 1005.0f, 1890.0f, 60.0f}));
    RectTransform& fill = Widget(bar.gameObject(), "Fill", {0.0f, 0.0f}, {0.0f, 0.0f});
    // The right anchor at half the bar's width gives 1890 / 2 = 945 px, with the bar's full
    // height.
    fill.anchorMax = {0.5f, 1.0f, 0.0f};
    EXPECT_EQ(fill.screenRect(), (Rect{15.0f, 1005.0f, 945.0f, 60.0f}));

    // A health bar moved to a screen position reads it back.
    bar.SetPosition({300.0f, 500.0f, 0.0f});
    EXPECT_EQ(bar.position(), Vector3(300.0f, 500.0f, 0.0f));
    // The pivot is the bar's left edge and its left anchor lies at x 0, so the screen position
    // only has to be divided by the scale: 300 / 1.5 = 200.
    EXPECT_FLOAT_EQ(bar.anchoredPosition.x, (300.0f - 0.0f) / 1.5f);
}

// A landscape layout on a landscape screen blends both ratios; on a portrait phone it takes
// the width alone, so the controls laid out across it still fit across (and the reverse).
// The pad's focus over a menu: a column (Top, Middle, Bottom) with a button either side of
// the middle; one more button under a cover, one off the screen and one switched off.
class ButtonFocusTest : public UiTest {
protected:
    ButtonFocusTest() {
        for (const auto& [name, centre] :
             std::initializer_list<std::pair<const char*, Vector2>>{{"Top", {640, 560}},
                                                                    {"Middle", {640, 360}},
                                                                    {"Bottom", {640, 160}},
                                                                    {"Left", {340, 360}},
                                                                    {"Right", {940, 360}},
                                                                    {"Covered", {640, 680}},
                                                                    {"Away", {2000, 360}},
                                                                    {"Off", {1140, 360}}}) {
            GameObject& object = Widget(canvasObject, name, centre, {120, 60}).gameObject();
            object.AddComponent<Image>();
            auto& button = object.AddComponent<Button>();
            // Each button says its own name, so the counter's string tells which one was clicked.
            button.AddListener(Button::Event::Click, counter.gameObject(), "Say", name);
            buttons[name] = &button;
        }
        buttons["Off"]->interactable = false;
        // Made last, so it lies on top. It covers x 490 to 790 and y 640 to 720, which hides all
        // of Covered (y 650 to 710) and leaves Top (up to 590) free.
        Widget(canvasObject, "Cover", {640, 680}, {300, 80}).gameObject().AddComponent<Image>();
    }
    std::vector<Button*> Pressable() { return ButtonFocus::Pressable(ui, 1280, 720, nullptr); }
    // Frames until the script's clock reads `seconds`, the focus run after each.
    void RunTo(double seconds) {
        // The clock runs on from call to call, so times must rise; one already passed does
        // nothing. It starts at 0 and has to stay in step with the script, and the pressable
        // buttons are gathered anew each frame because they can change.
        while (clock < seconds) {
            StepFrames(1);
            focus.Update(ui, input, Pressable(), kTestFrame);
            clock += kTestFrame;
        }
    }
    const char* Focused() const {
        // Looks the focused button up by address. The answer "?" means a focus on a button that
        // this fixture did not make.
        for (const auto& [name, button] : buttons)
            if (focus.focused() == button) return name.c_str();
        return focus.focused() ? "?" : "none";
    }

    std::map<std::string, Button*> buttons;
    ButtonFocus focus;
    double clock = 0.0;
};

TEST_F(ButtonFocusTest, OnlyButtonsATapCouldPressTakePartAndTheNearestInLineWins) {
    std::vector<std::string> names;
    for (Button* button : Pressable()) names.push_back(button->gameObject().name);
    // The order is that of the hierarchy, in which the buttons were made, not the alphabetical
    // order of the map.
    EXPECT_EQ(names, (std::vector<std::string>{"Top", "Middle", "Bottom", "Left", "Right"}));

    using D = ButtonFocus::Direction;
    struct Case {
        const char* from;
        D direction;
        const char* to;  // "none": nothing lies that way
    };
    // From Top, Middle lies 200 px straight down, while Left and Right are as far down but 300 px
    // to the side. "none" stands for a null result.
    const Case cases[] = {
        {"Top", D::Down, "Middle"},  // straight below beats Left and Right, as near below
        {"Middle", D::Down, "Bottom"}, {"Left", D::Right, "Middle"}, {"Middle", D::Right, "Right"},
        {"Bottom", D::Up, "Middle"},   {"Left", D::Left, "none"},    {"Top", D::Up, "none"},
        {"Right", D::Right, "none"},  // the switched-off and the off-screen ones never count
    };
    const std::vector<Button*> pressable = Pressable();
    for (const Case& c : cases) {
        // The name must be a key of the map: operator[] would add a null button for an unknown
        // one, and it is used straight away.
        Button* to = ButtonFocus::Nearest(
            buttons[c.from]->gameObject().GetComponent<RectTransform>()->screenRect(), c.direction,
            pressable);
        EXPECT_EQ(to ? to->gameObject().name : "none", c.to) << c.from;
    }
}

TEST_F(ButtonFocusTest, ThePadMovesAndPressesTheFocusAndATapHidesIt) {
    ScriptedInput& script = input.UseScript();
    script.HoldPadButton(PadButton::DpadDown, 0.1, 0.05);  // shows the focus, on the top one
    script.SetPadAxis(PadAxis::LeftY, -1.0f, 0.3, 0.5);    // a push, then a repeat at 0.4 s
    script.HoldPadButton(PadButton::DpadUp, 1.0, 0.05);
    script.HoldPadButton(PadButton::South, 1.2, 0.1);
    script.HoldPadButton(PadButton::DpadRight, 1.5, 0.05);
    script.HoldPadButton(PadButton::South, 1.6, 0.1);
    script.Tap({100, 100}, 1.65);  // a finger lifts the pad's press without a click
    RunTo(0.2);
    EXPECT_STREQ(Focused(), "Top");
    EXPECT_EQ(ui.focusHighlight(), buttons["Top"]);
    // The push at 0.3 s has moved the focus once, from Top to Middle. The repeat comes 0.4 s after
    // the push, at about 0.7 s, while the stick is still held, and leads to Bottom.
    RunTo(0.5);
    EXPECT_STREQ(Focused(), "Middle");
    RunTo(0.9);
    EXPECT_STREQ(Focused(), "Bottom");
    // Up at 1.0 s has led back to Middle, and 1.25 s falls within the press from 1.2 to 1.3 s: the
    // button is down but has not clicked yet.
    RunTo(1.25);
    EXPECT_STREQ(Focused(), "Middle");
    EXPECT_EQ(counter.said, "") << "the press clicks as it comes up";
    EXPECT_TRUE(buttons["Middle"]->pressed());
    RunTo(1.4);
    EXPECT_EQ(counter.said, "Middle;");
    EXPECT_FALSE(buttons["Middle"]->pressed());
    // Just between the press at 1.6 s and the tap at 1.65 s. The tap lands on empty canvas, yet it
    // ends the pad's press and hides the focus, and Right never adds its name.
    RunTo(1.63);
    EXPECT_STREQ(Focused(), "Right");
    EXPECT_TRUE(buttons["Right"]->pressed());
    RunTo(1.9);
    EXPECT_STREQ(Focused(), "none");
    EXPECT_EQ(ui.focusHighlight(), nullptr);
    EXPECT_FALSE(buttons["Right"]->pressed());
    EXPECT_EQ(counter.said, "Middle;");

    // The focus is drawn over everything: four edges around its button, last in the list.
    focus.Update(ui, input, Pressable(), kTestFrame);
    // Set after the focus update, which sets the highlight itself and would otherwise replace this
    // one.
    ui.SetFocusHighlight(buttons["Left"]);
    const std::vector<UiDrawItem>& items = ui.DrawList();
    // Also guards the loop below: sizes are unsigned, so with fewer than four items the
    // subtraction would wrap round to a huge index.
    ASSERT_GE(items.size(), 4u);
    for (size_t i = items.size() - 4; i < items.size(); ++i)
        EXPECT_EQ(items[i].object, &buttons["Left"]->gameObject());
}

TEST_F(ButtonFocusTest, WhenTheFocusedButtonGoesTheNearestOneTakesItAndNoMenuHidesIt) {
    ScriptedInput& script = input.UseScript();
    script.HoldPadButton(PadButton::DpadDown, 0.1, 0.05);
    script.HoldPadButton(PadButton::DpadDown, 0.3, 0.05);
    RunTo(0.4);
    ASSERT_STREQ(Focused(), "Middle");
    buttons["Middle"]->gameObject().SetActive(false);
    RunTo(0.5);
    // Top and Bottom are both 200 px away, so the test asks only for some other button and does
    // not say which.
    EXPECT_STRNE(Focused(), "none");
    EXPECT_STRNE(Focused(), "Middle");
    // An empty list stands for a screen without a menu: the focus must go, and the outline with
    // it.
    focus.Update(ui, input, {}, kTestFrame);
    EXPECT_STREQ(Focused(), "none");
    EXPECT_EQ(ui.focusHighlight(), nullptr);
}

TEST(CanvasScale, BlendsWithinAnOrientationAndFitsAcrossTheOther) {
    // The scale depends only on the canvas's own settings and the size passed in, so a bare Canvas
    // without a runtime will do.
    Canvas landscape;  // 1280 x 720, half way between width and height
    struct Case {
        int width, height;
        float scale;
    };
    // The blend is geometric: 2560 x 720 has the ratios 2 and 1, and the root of 2 x 1 is 1.4142,
    // where a plain mean would give 1.5. For 780 x 1688 the ratios are 0.61 and 2.34, and the
    // width's 0.61 is used unblended.
    for (const Case& c : {Case{1280, 720, 1.0f}, Case{1920, 1080, 1.5f}, Case{2560, 720, 1.4142f},
                          Case{780, 1688, 780.0f / 1280.0f}, Case{720, 1280, 720.0f / 1280.0f}}) {
        EXPECT_NEAR(landscape.ScaleFactor(c.width, c.height), c.scale, 1e-3f)
            << c.width << "x" << c.height;
    }
    Canvas portrait;
    portrait.referenceResolution = {720.0f, 1280.0f, 0.0f};
    // The reverse case: a portrait layout on a landscape screen takes the height alone, 780 / 1280
    // = 0.61.
    EXPECT_NEAR(portrait.ScaleFactor(1688, 780), 780.0f / 1280.0f, 1e-3f);
    EXPECT_NEAR(portrait.ScaleFactor(1080, 1920), 1.5f, 1e-3f);
}

}  // namespace
}  // namespace engine
