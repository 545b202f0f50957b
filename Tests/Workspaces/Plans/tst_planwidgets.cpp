/*
 * Checks that PlanWidgets::MeasuredLabel reports the same sizes as a plain QLabel, whatever is
 * changed on it. Each data row carries a text and a function that changes a label. The test first
 * lets one measured label measure the text, then applies the change to a second measured label and
 * to a QLabel set up the same way, and compares their hints and heights. A size kept from before
 * the change shows up as a difference between the two.
 */
#include "Support/TestProgram/TestMain.h"
#include "Workspaces/Plans/PlanWidgets.h"

#include <QTest>

namespace {

using LabelChange = void (*)(QLabel&, QWidget& buddy);

const QString wrappingText =
    QStringLiteral("Files a plan no longer needs are deleted, moved to the Trash or kept, as it says.");

// Gives compared labels the same start, so a difference in size can come only from the label
// class. The format is set explicitly, so the text is not guessed to be markup; the rich text row
// overrides it later.
void setUpLabel(QLabel& label, const QString& text)
{
    label.setTextFormat(Qt::PlainText);
    QFont font;
    font.setPointSizeF(11);
    label.setFont(font);
    label.setWordWrap(true);
    label.setText(text);
}

} // namespace

// Lets the function pointer travel in a QTest data column. It has to stand at global scope,
// outside the unnamed namespace, and before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(LabelChange)

class PlanWidgetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The label's measures are shared between labels and kept across changes: after any
    // change to what a size depends on it measures as a plain label does, never with a size
    // remembered for another text or setting.
    void measuredLabelMeasuresAsALabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<LabelChange>("change");
        QTest::newRow("unchanged") << wrappingText << LabelChange([](QLabel&, QWidget&) {});
        QTest::newRow("text") << wrappingText
                              << LabelChange([](QLabel& label, QWidget&) { label.setText(QStringLiteral("Short")); });
        QTest::newRow("font") << wrappingText << LabelChange([](QLabel& label, QWidget&) {
            QFont font = label.font();
            font.setPointSizeF(15);
            font.setWeight(QFont::Bold);
            label.setFont(font);
        });
        QTest::newRow("letter spacing") << wrappingText << LabelChange([](QLabel& label, QWidget&) {
            QFont font = label.font();
            font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
            label.setFont(font);
        });
        // Turning word wrap off also turns off height-for-width, so this row covers the false side
        // of the hasHeightForWidth comparison.
        QTest::newRow("one line") << wrappingText
                                  << LabelChange([](QLabel& label, QWidget&) { label.setWordWrap(false); });
        // With a buddy, a plain text label reads "&" as a mnemonic marker and "&&" as one "&". The
        // width changes although text and font stay the same.
        QTest::newRow("mnemonic") << QStringLiteral("Fish & Chips && Peas, twice: Fish & Chips && Peas")
                                  << LabelChange([](QLabel& label, QWidget& buddy) { label.setBuddy(&buddy); });
        QTest::newRow("margins") << wrappingText << LabelChange([](QLabel& label, QWidget&) {
            label.setMargin(3);
            label.setIndent(7);
            label.setContentsMargins(1, 2, 3, 4);
        });
        QTest::newRow("frame") << wrappingText
                               << LabelChange([](QLabel& label, QWidget&) { label.setFrameShape(QFrame::Box); });
        QTest::newRow("minimum width") << wrappingText
                                       << LabelChange([](QLabel& label, QWidget&) { label.setMinimumWidth(260); });
        QTest::newRow("maximum width") << wrappingText
                                       << LabelChange([](QLabel& label, QWidget&) { label.setMaximumWidth(150); });
        // The indent applies at the edges the text is aligned to. Aligning to the bottom makes it
        // count in the height as well as in the width.
        QTest::newRow("alignment") << wrappingText << LabelChange([](QLabel& label, QWidget&) {
            label.setIndent(9);
            label.setAlignment(Qt::AlignRight | Qt::AlignBottom);
        });
        QTest::newRow("right to left") << wrappingText << LabelChange([](QLabel& label, QWidget&) {
            label.setLayoutDirection(Qt::RightToLeft);
        });
        QTest::newRow("selectable") << wrappingText << LabelChange([](QLabel& label, QWidget&) {
            label.setTextInteractionFlags(Qt::TextSelectableByMouse);
        });
        QTest::newRow("rich text") << wrappingText << LabelChange([](QLabel& label, QWidget&) {
            label.setTextFormat(Qt::RichText);
            label.setText(QStringLiteral("<b>Files</b> a plan no longer needs are <i>deleted</i>"));
        });
    }

    void measuredLabelMeasuresAsALabel()
    {
        QFETCH(QString, text);
        QFETCH(LabelChange, change);
        // Declared before the labels, so it outlives those that take it as their buddy.
        QWidget buddy;
        // Another label measures the text before the change, so those measures are remembered.
        PlanWidgets::MeasuredLabel other;
        setUpLabel(other, text);
        const QSize otherHint = other.sizeHint();
        const int otherHeight = other.heightForWidth(120);
        PlanWidgets::MeasuredLabel measured;
        QLabel plain;
        setUpLabel(measured, text);
        setUpLabel(plain, text);
        QCOMPARE(measured.sizeHint(), otherHint);
        QCOMPARE(measured.heightForWidth(120), otherHeight);

        change(measured, buddy);
        change(plain, buddy);
        QCOMPARE(measured.sizeHint(), plain.sizeHint());
        QCOMPARE(measured.minimumSizeHint(), plain.minimumSizeHint());
        QCOMPARE(measured.hasHeightForWidth(), plain.hasHeightForWidth());
        // 120 was already measured before the change, so an outdated height would show there. The
        // widths also fall on both sides of the limits set by the rows: 40 is below the minimum of
        // 260, 400 above the maximum of 150.
        for (const int width : {0, 40, 120, 400})
            QCOMPARE(measured.heightForWidth(width), plain.heightForWidth(width));
    }
};

VELTRANE_TEST_MAIN(PlanWidgetsTest)
#include "tst_planwidgets.moc"
