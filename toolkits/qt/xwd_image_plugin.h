// xwd_image_plugin.h: the plug-in object Qt finds in libqxwd.so; it makes
// the XWD handlers (xwd_image_plugin.cpp). A header of its own so that the
// build's meta-object step sees the class.
#ifndef XWD_HOSTS_QT_XWD_IMAGE_PLUGIN_H
#define XWD_HOSTS_QT_XWD_IMAGE_PLUGIN_H

#include <QImageIOPlugin>

class XwdImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "xwd.json")

  public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override;
};

#endif // XWD_HOSTS_QT_XWD_IMAGE_PLUGIN_H
