/*
 * A dialog that decrypts chosen .kry files into .csv files in one target folder. cmdFiles_Click
 * lists the chosen paths and proposes their folder, and cmdProcurar_Click lets the user pick
 * another. cmdDecrypt_Click walks the list: AlvoDecrypt derives each target, and a target that
 * matches a chosen file or an earlier output of the run is refused before DecryptFile runs. Each
 * failure records a remedy kind, so one final message lists the failed files, the advice for each
 * kind and the files overwritten.
 */
#include "downloads/frmDecrypt.h"

#include "downloads/Encrypt.h"
#include "downloads/OutputFiles.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTreeWidget>

#include <algorithm>
#include <set>

namespace lq {

namespace {

// The same file, also through another spelling of the path.
bool sameFile(const QString& a, const QString& b) {
    // Cleaned absolute paths catch different spellings even when the target does not exist yet.
    // Canonical paths exist only for existing files and also catch links.
    const QFileInfo fa(a), fb(b);
    if (QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath())) return true;
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

}  // namespace

frmDecrypt::frmDecrypt(QWidget* owner) : Form(owner) {
    setObjectName(QStringLiteral("frmDecrypt"));
    setWindowTitle(QStringLiteral("File Decryptor (*.kry to *.csv)"));
    setWindowFlags(windowType() | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFont(Verdana(font().pointSizeF()));

    Label1 = Named<QLabel>(QStringLiteral("Label1"), QStringLiteral("Select files to decrypt:"), this);
    cmdFiles = Named<QPushButton>(QStringLiteral("cmdFiles"), QStringLiteral("Browse..."), this);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setMinimumSize(440, 160);
    Label27 = Named<QLabel>(QStringLiteral("Label27"), QStringLiteral("Save decrypted files in:"), this);
    cmdProcurar = Named<QPushButton>(QStringLiteral("cmdProcurar"), QStringLiteral("Browse..."), this);
    txtCaminho = new QLineEdit(this);
    txtCaminho->setObjectName(QStringLiteral("txtCaminho"));
    txtCaminho->setReadOnly(true);
    setForeColor(txtCaminho, vbBlue);
    cmdDecrypt = Named<QPushButton>(QStringLiteral("cmdDecrypt"), QStringLiteral("Decrypt"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(cmdFiles, 0, 1, Qt::AlignRight);
    grid->addWidget(TreeView1, 1, 0, 1, 2);
    grid->addWidget(Label27, 2, 0, 1, 2);
    grid->addWidget(txtCaminho, 3, 0);
    grid->addWidget(cmdProcurar, 3, 1);
    grid->addWidget(cmdDecrypt, 4, 0, 1, 2, Qt::AlignHCenter);
    // SetFixedSize makes the dialog follow the layout's size hint, so the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // Not in the layout and never shown.
    optInteira = new QRadioButton(QStringLiteral("Ler Memória Inteira"), this);
    // These three widgets are created and named but not read anywhere in this class.
    optInteira->setObjectName(QStringLiteral("optInteira"));
    optPonteiro = new QRadioButton(QStringLiteral("Ler Até o Ponteiro"), this);
    optPonteiro->setObjectName(QStringLiteral("optPonteiro"));
    lblTexto = Named<QLabel>(QStringLiteral("lblTexto"), QString(), this);
    for (QWidget* w : {static_cast<QWidget*>(optInteira), static_cast<QWidget*>(optPonteiro),
                       static_cast<QWidget*>(lblTexto)})
        w->hide();

    adjustSize();
    // Centres the dialog on its screen's available area, once adjustSize has settled its size.
    if (const QScreen* sc = screen()) move(sc->availableGeometry().center() - rect().center());

    connect(cmdFiles, &QPushButton::clicked, this, [this] { cmdFiles_Click(); });
    connect(cmdProcurar, &QPushButton::clicked, this, [this] { cmdProcurar_Click(); });
    connect(cmdDecrypt, &QPushButton::clicked, this, [this] { cmdDecrypt_Click(); });
}

frmDecrypt::~frmDecrypt() = default;

// Keeps the trailing "/": "C:/in/a.kry" gives "C:/in/". A name without "/" gives an empty string.
QString frmDecrypt::pathOfFile(const QString& fileName) {
    const qsizetype i = fileName.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? QString() : fileName.left(i + 1);
}

// "C:/in/a.kry" gives "a.kry". A name without "/" gives an empty string.
QString frmDecrypt::fileFromPath(const QString& filePath) {
    const qsizetype i = filePath.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? QString() : filePath.mid(i + 1);
}

QString frmDecrypt::AlvoDecrypt(const QString& folder, const QString& source) {
    // "C:/in/Log.KRY" becomes "Log.csv", and "C:/in/data.bin" becomes "data.bin.csv".
    QString name = fileFromPath(source);
    // The target always ends in ".csv": ".kry" is replaced whatever its case, and a name
    // without it keeps itself and takes ".csv" after it, so it is never the source's name.
    if (name.endsWith(QStringLiteral(".kry"), Qt::CaseInsensitive))
        name.replace(QStringLiteral(".kry"), QStringLiteral(".csv"), Qt::CaseInsensitive);
    else
        name += QStringLiteral(".csv");
    const QString target =
        folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    // The empty result marks a target that is the source itself; cmdDecrypt_Click refuses it.
    return sameFile(target, source) ? QString() : target;
}

void frmDecrypt::cmdFiles_Click() {
    const QStringList chosen = dialogs().openFiles(QStringLiteral("Select files to decrypt"),
                                                   QStringLiteral("Encrypted Files (*.kry)"));
    // Cancelling keeps the previous list and folder.
    if (chosen.isEmpty()) return;

    TreeView1->clear();
    const auto addNode = [this](const QString& key, const QString& text) {
        auto* item = new QTreeWidgetItem(TreeView1, QStringList(text));
        // The key in UserRole is not read by cmdDecrypt_Click, which uses each item's text, the
        // full path.
        item->setData(0, Qt::UserRole, key);
    };
    // One file gets key "X" and its folder with a trailing "/". Several files get keys "X1", "X2",
    // and so on in chosen order.
    if (chosen.size() == 1) {
        addNode(QStringLiteral("X"), chosen.first());
        txtCaminho->setText(pathOfFile(chosen.first()));
        return;
    }
    QString folder = pathOfFile(chosen.first());
    // With several files, the first file's folder is shown without its trailing "/", and
    // AlvoDecrypt adds it back when joining.
    folder.chop(1);
    for (int i = 0; i < chosen.size(); ++i)
        addNode(QStringLiteral("X%1").arg(i + 1), chosen[i]);  // the full path as chosen
    txtCaminho->setText(folder);
}

void frmDecrypt::cmdProcurar_Click() { ProcuraPasta(txtCaminho); }

void frmDecrypt::cmdDecrypt_Click() {
    const int n = TreeView1->topLevelItemCount();
    if (n == 0) {
        dialogs().message(QStringLiteral("Select files to decrypt."), QStringLiteral("Warning"),
                          MsgIcon::Information);
        return;
    }
    // What a failed file needs: another source, another folder, or to go on its own.
    enum Remedio { OutraFonte, OutraPasta, Sozinho };
    QStringList sources;
    // All sources are gathered first, so each target is checked against every chosen file, not
    // only against those already handled.
    for (int i = 0; i < n; ++i) sources << TreeView1->topLevelItem(i)->text(0);
    QStringList failed, replaced, written;
    std::set<Remedio> remedios;
    for (const QString& source : sources) {
        const QString target = AlvoDecrypt(txtCaminho->text(), source);
        const auto among = [&target](const QStringList& files) {
            return std::any_of(files.begin(), files.end(), [&target](const QString& f) { return sameFile(f, target); });
        };
        QString reason;
        // The default remedy fits the refusals below, where another folder gives another target.
        Remedio remedio = OutraPasta;
        // The checks run in order: a target equal to its own source, then one equal to any chosen
        // file, then one equal to an output already written in this run. Only a file that passes
        // all three is decrypted.
        if (target.isEmpty()) {
            reason = QStringLiteral("it would be written over itself");
        } else if (among(sources)) {
            // Neither a file chosen for decryption nor the output of another one of this run.
            reason = QStringLiteral("its target ") + target + QStringLiteral(" is one of the chosen files");
        } else if (among(written)) {
            reason = QStringLiteral("its target ") + target + QStringLiteral(" is another chosen file's target");
            remedio = Sozinho;
        } else {
            // Taken before decrypting, so an overwritten target can be listed under "Files
            // replaced".
            const bool existed = PathTaken(target);
            QString why;
            // why carries DecryptFile's reason for the Unreadable and Unwritable cases.
            switch (DecryptFile(source, target, ShiftKey, &why)) {
            case KryResult::Written:
                written << target;
                if (existed) replaced << target;
                // continue skips the failure bookkeeping, so only failed files reach failed and
                // remedios.
                continue;
            case KryResult::Unreadable:
                reason = why;
                remedio = OutraFonte;
                break;
            case KryResult::Cut:
                reason = QStringLiteral("it is cut short: its last line has no line end");
                remedio = OutraFonte;
                break;
            case KryResult::Foreign:
                reason = QStringLiteral("it is not a .kry file of a memory download");
                remedio = OutraFonte;
                break;
            case KryResult::Unwritable:
                reason = QStringLiteral("its target ") + target + QStringLiteral(" could not be written: ") + why;
                break;
            }
        }
        failed << source + QStringLiteral(": ") + reason;
        // The set holds each remedy once, so each piece of advice appears at most once however
        // many files failed.
        remedios.insert(remedio);
    }
    // Overwritten files are reported in both the success and the warning message.
    const QString replacedText =
        replaced.isEmpty() ? QString() : QStringLiteral("\n\nFiles replaced:\n") + replaced.join(QLatin1Char('\n'));
    if (failed.isEmpty()) {
        dialogs().message(QStringLiteral("Files decrypted successfully.") + replacedText, QStringLiteral("Success"),
                          MsgIcon::Information);
        return;
    }
    // The list and the folder stay as they are: each way starts from here.
    QStringList ways;
    if (remedios.count(OutraFonte))
        ways << QStringLiteral("For a file that cannot be read, is cut short or is not a .kry file: choose its whole "
                               ".kry file (the download's FILES_ archive holds it) with the \"Browse...\" of "
                               "\"Select files to decrypt:\" and press \"Decrypt\".");
    if (remedios.count(OutraPasta))
        ways << QStringLiteral("For a file whose target is refused: choose another folder with the \"Browse...\" of "
                               "\"Save decrypted files in:\" and press \"Decrypt\" again.");
    if (remedios.count(Sozinho))
        ways << QStringLiteral("For a file whose target is another chosen file's target: choose it on its own, "
                               "choose another folder for it and press \"Decrypt\".");
    // When 2 of 5 files fail, the message shows "2 of 5 files could not be decrypted:", then the
    // two reasons, a blank line, the advice that applies and any replaced files.
    dialogs().message(QStringLiteral("%1 of %2 files could not be decrypted:\n%3\n\n%4")
                              .arg(failed.size())
                              .arg(n)
                              .arg(failed.join(QLatin1Char('\n')), ways.join(QLatin1Char('\n'))) +
                          replacedText,
                      QStringLiteral("Warning"), MsgIcon::Warning);
}

}  // namespace lq
