// "File Decryptor (*.kry to *.csv)": chosen .kry files back into CSV files in a folder.
#pragma once
#include "platform/Form.h"

#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace lq {

class frmDecrypt : public Form {
    Q_OBJECT
public:
    explicit frmDecrypt(QWidget* owner = nullptr);
    ~frmDecrypt() override;

    void cmdFiles_Click();
    void cmdProcurar_Click();
    void cmdDecrypt_Click();

    // Folder of a path with its trailing "/" ("" when none), and the name after it.
    static QString pathOfFile(const QString& fileName);
    static QString fileFromPath(const QString& filePath);
    // The CSV target of a source in folder, always ending in ".csv": in a name that ends in
    // ".kry" (any case) every ".kry" (any case) becomes ".csv", in the file name only; another
    // name takes ".csv" after it. Empty when it would be the source itself.
    static QString AlvoDecrypt(const QString& folder, const QString& source);

    QLabel* Label1 = nullptr;            // "Select files to decrypt:"
    QPushButton* cmdFiles = nullptr;     // "Browse..."
    QTreeWidget* TreeView1 = nullptr;    // one node per chosen file; key in Qt::UserRole
    QLabel* Label27 = nullptr;           // "Save decrypted files in:"
    QPushButton* cmdProcurar = nullptr;  // "Browse..."
    QLineEdit* txtCaminho = nullptr;     // output folder, locked
    QPushButton* cmdDecrypt = nullptr;   // "Decrypt"
    // Outside the visible area, without behaviour.
    QRadioButton* optInteira = nullptr;
    QRadioButton* optPonteiro = nullptr;
    QLabel* lblTexto = nullptr;
};

}  // namespace lq
