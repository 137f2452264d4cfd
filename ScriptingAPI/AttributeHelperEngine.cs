using System;
using System.Collections.Generic;

namespace ZorvaEngine
{
    // What the engine asks of a script class's attributes.
    class AttributeHelperEngine
    {
        // The component types the class requires, walking up to (not including)
        // MonoBehaviour; null without any attribute.
        static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = null;
            bool first = true;
            for (Type walk = klass; walk != null && walk != typeof(MonoBehaviour); walk = walk.BaseType)
            {
                object[] attributes = walk.GetCustomAttributes(typeof(RequireComponent), false);
                foreach (RequireComponent attribute in attributes)
                {
                    if (first && attributes.Length == 1 && klass.BaseType == typeof(MonoBehaviour))
                        return new Type[] { attribute.m_Type0, attribute.m_Type1, attribute.m_Type2 };
                    first = false;
                    if (required == null)
                        required = new List<Type>();
                    if (attribute.m_Type0 != null)
                        required.Add(attribute.m_Type0);
                    if (attribute.m_Type1 != null)
                        required.Add(attribute.m_Type1);
                    if (attribute.m_Type2 != null)
                        required.Add(attribute.m_Type2);
                }
            }
            return required == null ? null : required.ToArray();
        }

        static bool CheckIsEditorScript(Type klass)
        {
            for (Type walk = klass; walk != null && walk != typeof(MonoBehaviour); walk = walk.BaseType)
                if (walk.GetCustomAttributes(typeof(ExecuteInEditMode), false).Length > 0)
                    return true;
            return false;
        }
    }
}
