#include "core/endpoints.h"
#include "core/globals.h"
#include "dialogs/filechooser.h"
#include "mainwin/mainwin.h"
#include "support/pagescript.h"
#include "support/scratchdir.h"
#include "web/browsing.h"
#include "web/webpage.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <functional>

// Files reach the page as in a browser: a file input opens the client's file dialog over the
// main window and the page gets the files the user chose there, and files dropped on the page
// reach its drop handler through the main window. A file dropped where the page takes none
// leaves the web application where it was.
class DragData;

class tst_PageFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void chosenFilesReachThePage_data();
    void chosenFilesReachThePage();
    void oneDialogAtATimeOpeningWhereTheLastChoiceWas();
    void droppedFilesReachThePage_data();
    void droppedFilesReachThePage();

private:
    // Answers the next file dialog once it shows: what it was like goes to seen, then answer
    // decides, from inside the dialog's event loop.
    void whenDialogShows(const std::function<void(QFileDialog *)> &answer);
    // Chooses names (in the files folder) in the dialog, or cancels it without names.
    void answer(QFileDialog *dialog, const QStringList &names);
    QStringList dialogs() const;
    // Drags data onto the page and drops it at a point of the page.
    void dropOnPage(DragData *data, const QPoint &at);

    // The pages below are the web application's, at its address.
    Browsing browsing{QUrl("http://127.0.0.1/")};
    QTemporaryDir files;
    QString seen;
    QScopedPointer<ScratchDir> scratch;
    QScopedPointer<MainWin> main;
};

// The data a drag carries. Dragged from another program, as from a file manager, it is
// fetched from that program on demand, and on X11 it no longer comes once the drop is there.
class DragData : public QMimeData
{
public:
    explicit DragData(bool foreign) : foreign(foreign) {}

    const bool foreign;
    bool gone = false;
    QList<QUrl> urls;

    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
    bool hasFormat(const QString &format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString &format, QVariant::Type) const override
    {
        if (gone || !hasFormat(format))
            return QVariant();
        QByteArray list;
        for (const QUrl &url : urls)
            list += url.toEncoded() + "\r\n";
        return list;
    }
};

namespace
{
// File inputs at fixed places above a drop zone; every outcome is kept in the page as sorted
// "name:size" lists, or "none".
const QString filesPage = QStringLiteral(
    "<html><head><title>files</title><style>body { margin: 0 } input { position: absolute; "
    "left: 10px; width: 200px; height: 40px } #drop { position: absolute; left: 0; top: 150px; "
    "width: 100%; height: 200px; background: #dde }</style></head><body>"
    "<input type='file' id='one' style='top: 10px'>"
    "<input type='file' id='many' multiple style='top: 80px'>"
    "<input type='file' id='folder' webkitdirectory style='left: 250px; top: 10px'>"
    "<div id='drop'></div><script>"
    "var got = {one: 'none', many: 'none', folder: 'none', drop: 'none'};"
    "function list(files) { var out = []; for (var i = 0; i < files.length; i++) "
    "  out.push(files[i].name + ':' + files[i].size); return out.sort().join(','); }"
    "['one', 'many', 'folder'].forEach(function (id) { "
    "document.getElementById(id).addEventListener("
    "  'change', function (e) { got[id] = list(e.target.files); }, false); });"
    "var drop = document.getElementById('drop');"
    "drop.addEventListener('dragover', function (e) { e.preventDefault(); }, false);"
    "drop.addEventListener('drop', function (e) { e.preventDefault(); "
    "  got.drop = list(e.dataTransfer.files); }, false);"
    "</script></body></html>");

// How long the engine may take to show a dialog or hand the page its files, on a busy machine.
constexpr int Patience = 30000;

const QList<QPair<QString, QByteArray>> fileContents = {
    {QStringLiteral("a.txt"), QByteArrayLiteral("abc")},
    {QStringLiteral("报告 2026.csv"), QByteArrayLiteral("1,2,3\n")},
};
} // namespace

void tst_PageFiles::initTestCase()
{
    for (const auto &file : fileContents) {
        QFile out(files.filePath(file.first));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(file.second), qint64(file.second.size()));
    }
}

void tst_PageFiles::init()
{
    seen.clear();
    scratch.reset(new ScratchDir);
    QVERIFY(scratch->isValid());
    Endpoints::setOverride(Endpoints::StartPage, "about:blank");
    main.reset(new MainWin);
    main->applyGeometry(QRect(20, 30, 800, 560));
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.data()));
    QVERIFY(PageScript::showHtml(main->webView(), filesPage));
    // Some engines lay the page out at the size it shows at only after it loaded; until then a
    // click finds no input.
    QTRY_COMPARE_WITH_TIMEOUT(
        PageScript::evaluate(main->webView(), "(document.elementFromPoint(110, 30) || {}).id")
            .toString(),
        QString("one"), Patience);
}

void tst_PageFiles::cleanup()
{
    main.reset();
    theMainWin = nullptr;
    Endpoints::clearOverrides();
    scratch.reset();
}

void tst_PageFiles::whenDialogShows(const std::function<void(QFileDialog *)> &answer)
{
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll, answer] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            poll->deleteLater();
            poll->stop();
            seen = QStringLiteral("over %1, %2 modal, %3")
                       .arg(dialog->parentWidget() == main.data() ? "main window" : "another")
                       .arg(dialog->windowModality() == Qt::NonModal ? "not" : "window")
                       .arg(dialog->fileMode() == QFileDialog::ExistingFiles ? "several"
                            : dialog->fileMode() == QFileDialog::Directory   ? "folder"
                                                                             : "one");
            answer(dialog);
            return;
        }
    });
    poll->start(20);
}

void tst_PageFiles::answer(QFileDialog *dialog, const QStringList &names)
{
    if (names.isEmpty()) {
        dialog->reject();
        return;
    }
    dialog->setDirectory(files.path());
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setText(names.size() == 1 ? names.first()
                                    : QLatin1Char('"') + names.join("\" \"") + QLatin1Char('"'));
    // The file dialog's own accept, which reads the typed names, behind the public one.
    static_cast<QDialog *>(dialog)->accept();
}

QStringList tst_PageFiles::dialogs() const
{
    QStringList open;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QFileDialog *>(widget) && widget->isVisible())
            open.append(widget->windowTitle());
    }
    return open;
}

void tst_PageFiles::chosenFilesReachThePage_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("got");

    QTest::newRow("one file") << "one" << QStringList{"a.txt"} << "one"
                              << "a.txt:3";
    QTest::newRow("several files") << "many" << QStringList{"a.txt", "报告 2026.csv"} << "several"
                                   << "a.txt:3,报告 2026.csv:6";
    QTest::newRow("cancelled") << "one" << QStringList{} << "one"
                               << "none";
    // QtWebKit knows no folder inputs: there the input takes one file.
    if (WebPage::engineName() == "webengine")
        QTest::newRow("folder") << "folder" << QStringList{files.path()} << "folder"
                                << "a.txt:3,报告 2026.csv:6";
}

void tst_PageFiles::chosenFilesReachThePage()
{
    QFETCH(QString, input);
    QFETCH(QStringList, names);
    QFETCH(QString, kind);
    QFETCH(QString, got);

    WebPage *page = main->webView();
    const QPoint control = input == "one"    ? QPoint(110, 30)
                           : input == "many" ? QPoint(110, 100)
                                             : QPoint(350, 30);
    whenDialogShows([&](QFileDialog *dialog) { answer(dialog, names); });
    // QtWebKit asks for the files inside the click, Qt WebEngine after it.
    QTest::mouseClick(page->inputWidget(), Qt::LeftButton, {}, control);
    QTRY_COMPARE_WITH_TIMEOUT(seen, QString("over main window, window modal, %1").arg(kind),
                              Patience);
    QTRY_VERIFY_WITH_TIMEOUT(dialogs().isEmpty(), Patience);
    const QString script = QStringLiteral("got['%1']").arg(input);
    QTRY_COMPARE_WITH_TIMEOUT(PageScript::evaluate(page, script).toString(), got, Patience);
    if (input == "folder")
        return;
    // Whatever the user answered, the page may ask again.
    whenDialogShows([&](QFileDialog *dialog) { answer(dialog, {"a.txt"}); });
    QTest::mouseClick(page->inputWidget(), Qt::LeftButton, {}, control);
    QTRY_COMPARE_WITH_TIMEOUT(PageScript::evaluate(page, script).toString(), QString("a.txt:3"),
                              Patience);
}

void tst_PageFiles::oneDialogAtATimeOpeningWhereTheLastChoiceWas()
{
    QStringList second = {"not asked"};
    whenDialogShows([&](QFileDialog *dialog) {
        second = FileChooser::choose(main.data(), FileChooser::OneFile);
        answer(dialog, {"a.txt"});
    });
    QCOMPARE(FileChooser::choose(main.data(), FileChooser::OneFile),
             QStringList{files.filePath("a.txt")});
    QCOMPARE(second, QStringList{});
    QVERIFY(!FileChooser::isOpen());

    QString folder;
    whenDialogShows([&](QFileDialog *dialog) {
        folder = dialog->directory().absolutePath();
        dialog->reject();
    });
    QCOMPARE(FileChooser::choose(main.data(), FileChooser::Files), QStringList{});
    QCOMPARE(folder, QDir(files.path()).absolutePath());
}

void tst_PageFiles::droppedFilesReachThePage_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<QString>("got");

    QTest::newRow("one file, from the client") << QStringList{"a.txt"} << false << "a.txt:3";
    QTest::newRow("two files, from another program")
        << QStringList{"a.txt", "报告 2026.csv"} << true << "a.txt:3,报告 2026.csv:6";
}

void tst_PageFiles::droppedFilesReachThePage()
{
    QFETCH(QStringList, names);
    QFETCH(bool, foreign);
    QFETCH(QString, got);

    DragData data(foreign);
    for (const QString &name : names)
        data.urls.append(QUrl::fromLocalFile(files.filePath(name)));
    WebPage *page = main->webView();
    const QUrl address = page->url();
    // Beside the drop zone first, where the page takes nothing: a browser would show the file
    // in place of the page. The drop that follows would find no page to reach if it had.
    dropOnPage(&data, QPoint(600, 60));
    dropOnPage(&data, QPoint(300, 250));
    QTRY_COMPARE_WITH_TIMEOUT(PageScript::evaluate(page, "got.drop").toString(), got, Patience);
    QCOMPARE(page->url(), address);
}

void tst_PageFiles::dropOnPage(DragData *data, const QPoint &at)
{
    data->gone = false;
    // Given to the main window as the window system gives a drag from another program, so
    // the drop finds its way to the page through the window's own widgets.
    QWindow *window = main->windowHandle();
    const QPoint pos = main->webView()->mapTo(main.data(), at);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(pos, actions, data, Qt::LeftButton, {});
    QApplication::sendEvent(window, &enter);
    for (int step = 1; step <= 3; ++step) {
        QDragMoveEvent move(pos + QPoint(step, step), actions, data, Qt::LeftButton, {});
        QApplication::sendEvent(window, &move);
    }
    data->gone = data->foreign;
    QDropEvent drop(pos + QPoint(3, 3), actions, data, Qt::LeftButton, {});
    QApplication::sendEvent(window, &drop);
}

QTEST_MAIN(tst_PageFiles)
#include "tst_pagefiles.moc"
